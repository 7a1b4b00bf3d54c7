// A folder of terminal files as the SDK: which file answers which open, state between opens,
// bad and clashing files.
#include "sim/terminal/terminal_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/console_text.h"
#include "tests/support/scratch_folder.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

class TerminalFolderTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / platform::Utf8Path(name), std::ios::binary) << text;
  }
  std::string Folder() const { return folder_.string(); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  // A terminal whose single punch's enrolment number names it.
  void WriteTerminal(const std::string& name, const std::string& link, int machine,
                     const std::string& extra = "") const {
    Write(name, "[link]\n" + link + "\n[terminal]\nmachine = " + std::to_string(machine) + "\n" +
                    extra + "[punches]\n" + name + " 2012-06-05 07:58:13\n");
  }

  test_support::ScratchFolder scratch_{"terminal-folder-test"};
  const fs::path& folder_ = scratch_.root();
};

// The enrolment numbers a whole download delivers, in the cycle's order; empty when the open
// answers false.
std::vector<std::string> Download(attendance::AttendanceTerminal& terminal,
                                  const std::function<bool()>& open, std::int32_t machine) {
  std::vector<std::string> numbers;
  if (!open()) return numbers;
  terminal.PostConnectCall(machine, attendance::kPostConnectValue);
  terminal.SetDeviceEnabled(machine, false);
  std::int32_t count = 0;
  terminal.ReadStatus(machine, attendance::kRecordCountStatusItem, count);
  if (count > 0 && terminal.LoadAttendanceLog(machine) && terminal.UsesTextEnrolment(machine)) {
    std::string number;
    std::int32_t n = 0;
    while (terminal.NextRecordText(machine, number, n, n, n, n, n, n, n, n, n))
      numbers.push_back(number);
  }
  if (static_cast<std::int32_t>(numbers.size()) == count) terminal.ClearAttendanceLog(machine);
  terminal.PostDownloadCall(machine);
  terminal.SetDeviceEnabled(machine, true);
  terminal.CloseLink();
  return numbers;
}

TEST_F(TerminalFolderTest, EachOpenReachesTheFileThatAnswersIt) {
  WriteTerminal("net1.ini", "type = TCP/IP\naddress = 192.168.1.201\nport = 4370", 5);
  WriteTerminal("net2.ini", "type = TCP/IP\naddress = 192.168.1.202\nport = 4370", 5);
  WriteTerminal("net3.ini", "type = TCP/IP\naddress = 192.168.1.201\nport = 4371", 5);
  // Not COM1.ini: Windows takes COMn with any extension for the serial device.
  WriteTerminal("bus-a.ini", "type = RS232/RS485\nport = 1", 1);
  WriteTerminal("bus-b.ini", "type = RS232/RS485\nport = 1", 2);
  WriteTerminal("slow.ini", "type = RS232/RS485\nport = 2\nbaud = 9600", 1);
  WriteTerminal("USB3.INI", "type = USB", 3);
  WriteTerminal("refusing.ini", "type = USB", 4, "[failures]\nlink = refused\n");
  Write("notes.txt", "not a terminal");
  fs::create_directories(folder_ / "old.ini");

  using V = std::vector<std::string>;
  const struct {
    const char* what;
    std::function<bool(attendance::AttendanceTerminal&)> open;
    std::int32_t machine;
    V numbers;
  } cases[] = {
      {"network", [](auto& t) { return t.OpenNetworkLink("192.168.1.201", 4370); }, 5,
       V{"net1.ini"}},
      {"network, other address", [](auto& t) { return t.OpenNetworkLink("192.168.1.202", 4370); },
       5, V{"net2.ini"}},
      {"network, other port", [](auto& t) { return t.OpenNetworkLink("192.168.1.201", 4371); }, 5,
       V{"net3.ini"}},
      {"network, nobody there", [](auto& t) { return t.OpenNetworkLink("192.168.1.9", 4370); }, 5,
       V{}},
      {"serial bus, machine 1", [](auto& t) { return t.OpenSerialLink(1, 1, 115200); }, 1,
       V{"bus-a.ini"}},
      {"serial bus, machine 2", [](auto& t) { return t.OpenSerialLink(1, 2, 115200); }, 2,
       V{"bus-b.ini"}},
      {"serial bus, machine 3", [](auto& t) { return t.OpenSerialLink(1, 3, 115200); }, 3, V{}},
      {"serial, terminal at another rate", [](auto& t) { return t.OpenSerialLink(2, 1, 115200); },
       1, V{}},
      {"serial at the terminal's rate", [](auto& t) { return t.OpenSerialLink(2, 1, 9600); }, 1,
       V{"slow.ini"}},
      {"usb", [](auto& t) { return t.OpenUsbLink(3); }, 3, V{"USB3.INI"}},
      {"usb, refusing", [](auto& t) { return t.OpenUsbLink(4); }, 4, V{}},
      {"usb, machine of a network terminal", [](auto& t) { return t.OpenUsbLink(5); }, 5, V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalFolder terminals(Folder());
    EXPECT_EQ(Download(
                  terminals, [&] { return c.open(terminals); }, c.machine),
              c.numbers);
  }
}

TEST_F(TerminalFolderTest, ClearLastsWhileTheFileIsUnchangedAndAChangedFileStartsAnew) {
  WriteTerminal("t.ini", "type = USB", 3);
  TerminalFolder terminals(Folder());
  const auto open = [&] { return terminals.OpenUsbLink(3); };
  EXPECT_EQ(Download(terminals, open, 3), std::vector<std::string>{"t.ini"});
  EXPECT_TRUE(Download(terminals, open, 3).empty());
  EXPECT_TRUE(open());  // cleared, yet still there
  terminals.CloseLink();
  WriteTerminal("t.ini", "type = USB", 3, "; edited\n");
  EXPECT_EQ(Download(terminals, open, 3), std::vector<std::string>{"t.ini"});
  // A second object plays the same files afresh.
  WriteTerminal("t.ini", "type = USB", 3);
  TerminalFolder again(Folder());
  EXPECT_EQ(Download(
                again, [&] { return again.OpenUsbLink(3); }, 3),
            std::vector<std::string>{"t.ini"});
}

TEST_F(TerminalFolderTest, FolderAndFileNamesAreUtf8) {
  fs::create_directories(folder_ / platform::Utf8Path("终端"));
  WriteTerminal("终端/考勤.ini", "type = USB", 3);
  TerminalFolder terminals(Folder() + "/终端");
  EXPECT_EQ(Download(
                terminals, [&] { return terminals.OpenUsbLink(3); }, 3),
            std::vector<std::string>{"终端/考勤.ini"});
  Write("终端/坏.ini", "[link]\ntype = GPRS\n");
  try {
    terminals.OpenUsbLink(3);
    ADD_FAILURE() << "accepted";
  } catch (const attendance::TerminalCallError& e) {
    EXPECT_THAT(e.what(), ::testing::EndsWith("坏.ini:2: type must be RS232/RS485, TCP/IP or "
                                              "USB, not 'GPRS'"));
  }
}

TEST_F(TerminalFolderTest, ReportedCountAndFailuresOfTheFileApply) {
  WriteTerminal("t.ini", "type = USB", 3,
                "[failures]\nreported_count = 2\nfail = LoadAttendanceLog 2\n");
  TerminalFolder terminals(Folder());
  const auto open = [&] { return terminals.OpenUsbLink(3); };
  EXPECT_EQ(Download(terminals, open, 3), std::vector<std::string>{"t.ini"});
  EXPECT_THROW(Download(terminals, open, 3), attendance::TerminalCallError);
  terminals.CloseLink();
  EXPECT_EQ(Download(terminals, open, 3), std::vector<std::string>{"t.ini"});
}

TEST_F(TerminalFolderTest, NoCallAnswersWithoutALink) {
  WriteTerminal("t.ini", "type = USB", 3);
  TerminalFolder terminals(Folder());
  std::int32_t count = -1;
  EXPECT_FALSE(terminals.ReadStatus(3, attendance::kRecordCountStatusItem, count));
  EXPECT_FALSE(terminals.OpenUsbLink(9));
  EXPECT_FALSE(terminals.LoadAttendanceLog(3));
  EXPECT_FALSE(terminals.CloseLink());
  EXPECT_EQ(count, -1);
}

TEST_F(TerminalFolderTest, BadFilesAndClashesMakeTheOpenFailWithTheirError) {
  const auto open_error = [&](const std::function<bool(TerminalFolder&)>& open) {
    TerminalFolder terminals(Folder());
    try {
      open(terminals);
    } catch (const attendance::TerminalCallError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const auto usb3 = [](TerminalFolder& t) { return t.OpenUsbLink(3); };

  WriteTerminal("a.ini", "type = TCP/IP\naddress = h\nport = 1", 1);
  WriteTerminal("b.ini", "type = TCP/IP\naddress = h\nport = 1", 2);
  EXPECT_EQ(open_error([](TerminalFolder& t) { return t.OpenNetworkLink("h", 1); }),
            PathOf("a.ini") + " and " + PathOf("b.ini") + " both answer TCP/IP h port 1");
  EXPECT_EQ(open_error(usb3), "no error");  // the clash is only about TCP/IP h port 1

  Write("bad.ini", "[link]\ntype = GPRS\n");
  EXPECT_EQ(open_error(usb3),
            PathOf("bad.ini") + ":2: type must be RS232/RS485, TCP/IP or USB, not 'GPRS'");
  fs::remove(folder_ / "bad.ini");

  fs::remove_all(folder_);
  EXPECT_THAT(open_error(usb3), ::testing::StartsWith(Folder() + ": cannot be read: "));
}

TEST_F(TerminalFolderTest, ReadingAFileRefusesMissingAndOversizedFiles) {
  EXPECT_THROW(ReadTerminalFileText(PathOf("missing.ini")), TerminalFileError);
  Write("big.ini", std::string(kMaxTerminalFileSize, ';'));
  EXPECT_EQ(ReadTerminalFileText(PathOf("big.ini")).size(), kMaxTerminalFileSize);
  Write("big.ini", std::string(kMaxTerminalFileSize + 1, ';'));
  try {
    ReadTerminalFileText(PathOf("big.ini"));
    ADD_FAILURE() << "accepted";
  } catch (const TerminalFileError& e) {
    EXPECT_EQ(std::string(e.what()), PathOf("big.ini") + ": larger than 16 MiB");
  }
}

}  // namespace
}  // namespace sim
