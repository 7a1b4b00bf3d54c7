// The operation table: names and slots of the SDK, lookup by name.
#include "attendance/terminal/terminal_call.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace attendance {
namespace {

// Checks the operation table against the enum that indexes it and against a second, written-out
// list of slots, then the lookup from a name back to its operation. The binding casts the table
// entry at a slot to the operation's own method type, so a wrong slot would call another method
// with the wrong arguments.
TEST(TerminalCallTest, TableIsIndexedByTheEnumAndHasDistinctNamesAndSlots) {
  std::set<std::string_view> names;
  std::set<int> slots;
  for (std::size_t i = 0; i < kTerminalCalls.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kTerminalCalls[i].call), i);
    names.insert(kTerminalCalls[i].name);
    slots.insert(kTerminalCalls[i].slot);
  }
  // A set drops duplicates, so the sizes agree only when no two operations share a name or a slot.
  EXPECT_EQ(names.size(), kTerminalCalls.size());
  EXPECT_EQ(slots.size(), kTerminalCalls.size());
}

TEST(TerminalCallTest, SlotsAreThoseOfTheSdkTable) {
  const struct {
    TerminalCall call;
    int slot;
  } cases[] = {
      {TerminalCall::kOpenSerialLink, 45},     {TerminalCall::kOpenNetworkLink, 46},
      {TerminalCall::kOpenUsbLink, 223},       {TerminalCall::kPostConnectCall, 180},
      {TerminalCall::kSetDeviceEnabled, 18},   {TerminalCall::kReadStatus, 19},
      {TerminalCall::kLoadAttendanceLog, 15},  {TerminalCall::kUsesTextEnrolment, 198},
      {TerminalCall::kNextRecordText, 153},    {TerminalCall::kNextRecordNumber, 146},
      {TerminalCall::kClearAttendanceLog, 43}, {TerminalCall::kPostDownloadCall, 56},
      {TerminalCall::kCloseLink, 47},
  };
  for (const auto& c : cases) EXPECT_EQ(TerminalCallInfoOf(c.call).slot, c.slot);
}

TEST(TerminalCallTest, FromNameFindsEveryNameExactlyAndNothingElse) {
  for (const auto& info : kTerminalCalls) EXPECT_EQ(TerminalCallFromName(info.name), info.call);
  // The lookup respects case, does not trim, and gives no operation for an empty name.
  EXPECT_EQ(TerminalCallFromName("closelink"), std::nullopt);
  EXPECT_EQ(TerminalCallFromName("CloseLink "), std::nullopt);
  EXPECT_EQ(TerminalCallFromName(""), std::nullopt);
}

}  // namespace
}  // namespace attendance
