// Each operation as a typed call through the control's interface table at the operation's slot.
#include "attendance/terminal/win32/com_terminal.h"

#include <cstdio>
#include <exception>
#include <string>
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
  // GetErrorInfo hands over the thread's error object and clears it, so the text can be fetched
  // once per failure and the object is released here. S_FALSE means that there was none.
  if (GetErrorInfo(0, &info) != S_OK || info == nullptr) return {};
  OwnedBstr description;
  const HRESULT result = info->GetDescription(description.Out());
  info->Release();
  return SUCCEEDED(result) ? Utf8FromBstr(description.Get()) : std::string();
}

std::string FailureText(TerminalCall call, HRESULT result) {
  char code[16];
  // Eight hex digits with leading zeros: E_FAIL gives 0x80004005, ten characters and the NUL.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text =
      "the terminal call " + std::string(TerminalCallName(call)) + " failed with HRESULT " + code;
  const std::string description = ErrorDescription();
  if (!description.empty()) text += ": " + description;
  return text;
}

// The six date and time parts among a record call's outputs, from `first` on.
template <std::size_t count>
PunchTime TimeOf(const std::array<LONG, count>& out, std::size_t first) {
  // With `first` 2 the parts are out[2] to out[7], year to second; they are passed on without a
  // range check.
  const auto part = [&](std::size_t i) { return static_cast<std::int32_t>(out[first + i]); };
  return {part(0), part(1), part(2), part(3), part(4), part(5)};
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
  // The reference obtained by the creation now belongs to this object, and the destructor gives it
  // back.
  sdk_ = creation.sdk;
  creation_result_ = creation.result;
}

std::optional<std::string> ControlMissingReport(const ComTerminal& terminal) {
  if (terminal.Available()) return std::nullopt;
  // A GUID in braces takes 38 characters and its NUL, so 40 is enough.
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

// A COM interface pointer points to a pointer to its method table. The slot picks the entry and
// SdkMethodOf restores its real type, so the arguments must match SdkSignature in number and
// order. A false return is the control's own "no"; a call that did not work throws instead.
template <TerminalCall call, typename... Arguments>
bool ComTerminal::Call(Arguments... arguments) {
  if (sdk_ == nullptr) return false;
  const SdkTableEntry* table = *reinterpret_cast<const SdkTableEntry* const*>(sdk_);
  const auto method = reinterpret_cast<SdkMethodOf<call>>(table[TerminalCallInfoOf(call).slot]);
  // Error information left by an earlier failure must not be taken for this call's.
  SetErrorInfo(0, nullptr);
  // Starts as false, so a method that succeeds without writing its result counts as refused.
  VARIANT_BOOL answer = VARIANT_FALSE;
  const HRESULT result = method(sdk_, arguments..., &answer);
  if (FAILED(result)) throw TerminalCallError(FailureText(call, result));
  return answer != VARIANT_FALSE;
}

// The index pack turns the array into one pointer per element. For NextRecordText, nine outputs
// after the machine number and the BSTR pointer make the eleven arguments that stand before the
// result.
template <TerminalCall call, std::size_t count, typename... Inputs>
bool ComTerminal::CallWithOutputs(std::array<LONG, count>& outputs, Inputs... inputs) {
  return [&]<std::size_t... i>(std::index_sequence<i...>) {
    return Call<call>(inputs..., &outputs[i]...);
  }
  (std::make_index_sequence<count>{});
}

bool ComTerminal::OpenLink(const TerminalLink& link) {
  switch (link.kind) {
    case LinkKind::kSerial:
      return Call<TerminalCall::kOpenSerialLink>(LONG{link.port}, LONG{link.machine_number},
                                                 LONG{kSerialBaudRate});
    case LinkKind::kNetwork: {
      // Call checks this too, but only after the address would have been converted, which can
      // throw.
      if (sdk_ == nullptr) return false;
      const OwnedBstr wide_address = BstrFromUtf8(link.address);
      return Call<TerminalCall::kOpenNetworkLink>(wide_address.Get(), LONG{link.port});
    }
    case LinkKind::kUsb:
      return Call<TerminalCall::kOpenUsbLink>(LONG{link.machine_number});
  }
  // Reached only with a kind outside the enumerators.
  return false;
}

bool ComTerminal::Open(const TerminalLink& link) {
  if (!OpenLink(link)) return false;
  try {
    // Its answer is not relied on.
    Call<TerminalCall::kPostConnectCall>(LONG{link.machine_number}, LONG{kPostConnectValue});
  } catch (...) {
    // The link is already open here. Close may throw as well, so its exception is swallowed and
    // the bare throw below passes on the first one.
    try {
      Close();
    } catch (const std::exception&) {
      // The failure that led here is the one to report.
    }
    throw;
  }
  return true;
}

bool ComTerminal::SetEnabled(std::int32_t machine_number, bool enabled) {
  // VARIANT_TRUE is -1, not 1, so the bool is mapped and not just cast.
  return Call<TerminalCall::kSetDeviceEnabled>(
      LONG{machine_number}, static_cast<VARIANT_BOOL>(enabled ? VARIANT_TRUE : VARIANT_FALSE));
}

std::optional<std::int32_t> ComTerminal::RecordCount(std::int32_t machine_number) {
  std::array<LONG, 1> count{};
  if (!CallWithOutputs<TerminalCall::kReadStatus>(count, LONG{machine_number},
                                                  LONG{kRecordCountStatusItem}))
    return std::nullopt;
  return static_cast<std::int32_t>(count[0]);
}

bool ComTerminal::LoadRecords(std::int32_t machine_number) {
  if (!Call<TerminalCall::kLoadAttendanceLog>(LONG{machine_number})) return false;
  // Asked after every successful load, since NextRecord relies on it to choose between two calls
  // with different outputs.
  text_enrolment_ = Call<TerminalCall::kUsesTextEnrolment>(LONG{machine_number});
  // A value left from an earlier download must not go into the first record call of this one.
  carried_ = 0;
  return true;
}

std::optional<PunchRecord> ComTerminal::NextRecord(std::int32_t machine_number) {
  PunchRecord record;
  PunchTime& t = record.time;
  if (text_enrolment_) {
    // A new, null owner for each record: the control allocates the text and it is freed when the
    // record has been copied out.
    OwnedBstr text;
    // Two extras, the six time parts and the in/out value: the extras are not used.
    std::array<LONG, 9> out{};
    // The ninth output is also an input: 0 for the first record after a load, then whatever the
    // previous call left there.
    out[8] = carried_;
    if (!CallWithOutputs<TerminalCall::kNextRecordText>(out, LONG{machine_number}, text.Out()))
      return std::nullopt;
    record.enrolment_number = Utf8FromBstr(text.Get());
    // Two extras come first, so the year is at out[2].
    t = TimeOf(out, 2);
    carried_ = out[8];
  } else {
    // The number, two extras, the six time parts and two more extras, not used.
    std::array<LONG, 11> out{};
    if (!CallWithOutputs<TerminalCall::kNextRecordNumber>(out, LONG{machine_number}))
      return std::nullopt;
    record.enrolment_number = std::to_string(out[0]);
    // The number and two extras come first, so the year is at out[3].
    t = TimeOf(out, 3);
  }
  return record;
}

bool ComTerminal::ClearRecords(std::int32_t machine_number) {
  return Call<TerminalCall::kClearAttendanceLog>(LONG{machine_number});
}

bool ComTerminal::FinishDownload(std::int32_t machine_number) {
  return Call<TerminalCall::kPostDownloadCall>(LONG{machine_number});
}

bool ComTerminal::Close() {
  // No inputs: the method gets only the interface pointer and the result.
  return Call<TerminalCall::kCloseLink>();
}

}  // namespace attendance
