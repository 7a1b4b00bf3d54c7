// The SDK's terminal calls by name and by their slot in its interface table.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace attendance {

enum class TerminalCall {
  kOpenSerialLink,
  kOpenNetworkLink,
  kOpenUsbLink,
  kPostConnectCall,
  kSetDeviceEnabled,
  kReadStatus,
  kLoadAttendanceLog,
  kUsesTextEnrolment,
  kNextRecordText,
  kNextRecordNumber,
  kClearAttendanceLog,
  kPostDownloadCall,
  kCloseLink,
};

struct TerminalCallInfo {
  TerminalCall call;
  std::string_view name;
  // Position in the SDK's interface table, counted from 0 with the three IUnknown and the four
  // IDispatch methods: what the COM binding calls and a substitute SDK must answer.
  int slot;
};

inline constexpr std::array<TerminalCallInfo, 13> kTerminalCalls = {{
    {TerminalCall::kOpenSerialLink, "OpenSerialLink", 45},
    {TerminalCall::kOpenNetworkLink, "OpenNetworkLink", 46},
    {TerminalCall::kOpenUsbLink, "OpenUsbLink", 223},
    {TerminalCall::kPostConnectCall, "PostConnectCall", 180},
    {TerminalCall::kSetDeviceEnabled, "SetDeviceEnabled", 18},
    {TerminalCall::kReadStatus, "ReadStatus", 19},
    {TerminalCall::kLoadAttendanceLog, "LoadAttendanceLog", 15},
    {TerminalCall::kUsesTextEnrolment, "UsesTextEnrolment", 198},
    {TerminalCall::kNextRecordText, "NextRecordText", 153},
    {TerminalCall::kNextRecordNumber, "NextRecordNumber", 146},
    {TerminalCall::kClearAttendanceLog, "ClearAttendanceLog", 43},
    {TerminalCall::kPostDownloadCall, "PostDownloadCall", 56},
    {TerminalCall::kCloseLink, "CloseLink", 47},
}};

constexpr const TerminalCallInfo& TerminalCallInfoOf(TerminalCall call) {
  return kTerminalCalls[static_cast<std::size_t>(call)];
}

constexpr std::string_view TerminalCallName(TerminalCall call) {
  return TerminalCallInfoOf(call).name;
}

// The operation of that exact (case-sensitive) name, if any.
constexpr std::optional<TerminalCall> TerminalCallFromName(std::string_view name) {
  for (const auto& info : kTerminalCalls)
    if (info.name == name) return info.call;
  return std::nullopt;
}

}  // namespace attendance
