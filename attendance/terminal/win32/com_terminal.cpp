// Each operation as a typed call through the control's interface table at the operation's slot.
#include "attendance/terminal/win32/com_terminal.h"

#include <cstdio>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/terminal/win32/bstr_text.h"
#include "attendance/terminal/win32/terminal_sdk.h"
#include "platform/win32/wide_text.h"

namespace attendance {
namespace {

// The control's own text for the failure of the last call on this thread, if it left one.
std::string ErrorDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  OwnedBstr description;
  const HRESULT result = info->GetDescription(description.Out());
  info->Release();
  return SUCCEEDED(result) ? Utf8FromBstr(description.Get()) : std::string();
}

std::string FailureText(TerminalCall call, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text =
      "the terminal call " + std::string(TerminalCallName(call)) + " failed with HRESULT " + code;
  const std::string description = ErrorDescription();
  if (!description.empty()) text += ": " + description;
  return text;
}

}  // namespace

TerminalControlCreation CreateTerminalControl() {
  TerminalControlCreation creation;
  creation.result =
      CoCreateInstance(kTerminalSdkClassId, nullptr, CLSCTX_INPROC_SERVER, kTerminalSdkInterfaceId,
                       reinterpret_cast<void**>(&creation.sdk));
  if (FAILED(creation.result)) creation.sdk = nullptr;
  return creation;
}

ComTerminal::ComTerminal() {
  const TerminalControlCreation creation = CreateTerminalControl();
  sdk_ = creation.sdk;
  creation_result_ = creation.result;
}

std::optional<std::string> ControlMissingReport(const ComTerminal& terminal) {
  if (terminal.Available()) return std::nullopt;
  wchar_t class_id[40] = {};
  StringFromGUID2(kTerminalSdkClassId, class_id, 40);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX",
                static_cast<unsigned long>(terminal.CreationResult()));
  return std::string(texts::kLogControlMissing) + std::string(kTerminalSdkClassName) + " " +
         platform::win32::Narrow(class_id) + std::string(texts::kLogErrorCode) + code;
}

ComTerminal::~ComTerminal() {
  if (sdk_ != nullptr) sdk_->Release();
}

template <TerminalCall call, typename... Arguments>
bool ComTerminal::Call(Arguments... arguments) {
  if (sdk_ == nullptr) return false;
  const SdkTableEntry* table = *reinterpret_cast<const SdkTableEntry* const*>(sdk_);
  const auto method = reinterpret_cast<SdkMethodOf<call>>(table[TerminalCallInfoOf(call).slot]);
  // Error information left by an earlier failure must not be taken for this call's.
  SetErrorInfo(0, nullptr);
  VARIANT_BOOL answer = VARIANT_FALSE;
  const HRESULT result = method(sdk_, arguments..., &answer);
  if (FAILED(result)) throw TerminalCallError(FailureText(call, result));
  return answer != VARIANT_FALSE;
}

template <TerminalCall call, std::size_t count, typename... Inputs>
bool ComTerminal::CallWithOutputs(const std::array<std::int32_t*, count>& outputs,
                                  Inputs... inputs) {
  std::array<LONG, count> values;
  for (std::size_t i = 0; i < count; ++i) values[i] = *outputs[i];
  const bool answer = [&]<std::size_t... i>(std::index_sequence<i...>) {
    return Call<call>(inputs..., &values[i]...);
  }
  (std::make_index_sequence<count>{});
  for (std::size_t i = 0; i < count; ++i) *outputs[i] = values[i];
  return answer;
}

bool ComTerminal::OpenSerialLink(std::int32_t port, std::int32_t machine_number,
                                 std::int32_t baud_rate) {
  return Call<TerminalCall::kOpenSerialLink>(LONG{port}, LONG{machine_number}, LONG{baud_rate});
}

bool ComTerminal::OpenNetworkLink(std::string_view address, std::int32_t port) {
  if (sdk_ == nullptr) return false;
  const OwnedBstr wide_address = BstrFromUtf8(address);
  return Call<TerminalCall::kOpenNetworkLink>(wide_address.Get(), LONG{port});
}

bool ComTerminal::OpenUsbLink(std::int32_t machine_number) {
  return Call<TerminalCall::kOpenUsbLink>(LONG{machine_number});
}

bool ComTerminal::PostConnectCall(std::int32_t machine_number, std::int32_t value) {
  return Call<TerminalCall::kPostConnectCall>(LONG{machine_number}, LONG{value});
}

bool ComTerminal::SetDeviceEnabled(std::int32_t machine_number, bool enabled) {
  return Call<TerminalCall::kSetDeviceEnabled>(
      LONG{machine_number}, static_cast<VARIANT_BOOL>(enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

bool ComTerminal::ReadStatus(std::int32_t machine_number, std::int32_t status_item,
                             std::int32_t& value) {
  return CallWithOutputs<TerminalCall::kReadStatus, 1>({&value}, LONG{machine_number},
                                                       LONG{status_item});
}

bool ComTerminal::LoadAttendanceLog(std::int32_t machine_number) {
  return Call<TerminalCall::kLoadAttendanceLog>(LONG{machine_number});
}

bool ComTerminal::UsesTextEnrolment(std::int32_t machine_number) {
  return Call<TerminalCall::kUsesTextEnrolment>(LONG{machine_number});
}

bool ComTerminal::NextRecordText(std::int32_t machine_number, std::string& enrolment_number,
                                 std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                                 std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                                 std::int32_t& minute, std::int32_t& second,
                                 std::int32_t& extra_inout) {
  OwnedBstr text;
  const bool delivered = CallWithOutputs<TerminalCall::kNextRecordText, 9>(
      {&extra1, &extra2, &year, &month, &day, &hour, &minute, &second, &extra_inout},
      LONG{machine_number}, text.Out());
  if (delivered) enrolment_number = Utf8FromBstr(text.Get());
  return delivered;
}

bool ComTerminal::NextRecordNumber(std::int32_t machine_number, std::int32_t& enrolment_number,
                                   std::int32_t& extra1, std::int32_t& extra2, std::int32_t& year,
                                   std::int32_t& month, std::int32_t& day, std::int32_t& hour,
                                   std::int32_t& minute, std::int32_t& second, std::int32_t& extra3,
                                   std::int32_t& extra4) {
  return CallWithOutputs<TerminalCall::kNextRecordNumber, 11>(
      {&enrolment_number, &extra1, &extra2, &year, &month, &day, &hour, &minute, &second, &extra3,
       &extra4},
      LONG{machine_number});
}

bool ComTerminal::ClearAttendanceLog(std::int32_t machine_number) {
  return Call<TerminalCall::kClearAttendanceLog>(LONG{machine_number});
}

bool ComTerminal::PostDownloadCall(std::int32_t machine_number) {
  return Call<TerminalCall::kPostDownloadCall>(LONG{machine_number});
}

bool ComTerminal::CloseLink() {
  return Call<TerminalCall::kCloseLink>();
}

}  // namespace attendance
