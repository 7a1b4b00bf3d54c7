// The terminal SDK control as COM sees it: its class, its interface and the typed methods of its
// interface table, shared by the binding that calls them and the substitute that answers them.
#pragma once

#include <windows.h>
// After windows.h, which they need (its lean form leaves COM out).
#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "attendance/terminal/terminal_call.h"

namespace attendance {

// The control's class as the programs name it.
inline constexpr std::string_view kTerminalSdkClassName = "CZKEM";
// {00853A19-BD51-419B-9269-2DABE57EB61F}
inline constexpr CLSID kTerminalSdkClassId = {
    0x00853A19, 0xBD51, 0x419B, {0x92, 0x69, 0x2D, 0xAB, 0xE5, 0x7E, 0xB6, 0x1F}};
// {102F4206-E43D-4FC9-BAB0-331CFFE4D25B}, a dual interface: IUnknown's three and IDispatch's four
// methods take slots 0 to 6.
inline constexpr IID kTerminalSdkInterfaceId = {
    0x102F4206, 0xE43D, 0x4FC9, {0xBA, 0xB0, 0x33, 0x1C, 0xFF, 0xE4, 0xD2, 0x5B}};

// Entries up to the highest slot used: the least a table must hold for the binding.
inline constexpr std::size_t kTerminalSdkTableSize =
    1 + std::max_element(kTerminalCalls.begin(), kTerminalCalls.end(),
                         [](const auto& a, const auto& b) { return a.slot < b.slot; }) -> slot;

// One entry of the interface table, cast to its method's own type before a call. This type is the
// one every function pointer may be cast to and from without a warning.
using SdkTableEntry = void (*)();

// A method of the table: the interface pointer, the operation's arguments, then the 16-bit boolean
// result (VARIANT_FALSE or not) as the dual interface's return value; the HRESULT tells whether the
// call itself worked.
template <typename... Arguments>
using SdkMethod = HRESULT(STDMETHODCALLTYPE*)(void* self, Arguments..., VARIANT_BOOL* result);

// The method type of each operation: 32-bit LONG values, LONG* outputs, BSTR (UTF-16) texts,
// VARIANT_BOOL flags.
template <TerminalCall call>
struct SdkSignature;

template <TerminalCall call>
using SdkMethodOf = typename SdkSignature<call>::Method;

template <>
struct SdkSignature<TerminalCall::kOpenSerialLink> {
  using Method = SdkMethod<LONG /*port*/, LONG /*machine*/, LONG /*baud*/>;
};
template <>
struct SdkSignature<TerminalCall::kOpenNetworkLink> {
  using Method = SdkMethod<BSTR /*address*/, LONG /*port*/>;
};
template <>
struct SdkSignature<TerminalCall::kOpenUsbLink> {
  using Method = SdkMethod<LONG /*machine*/>;
};
template <>
struct SdkSignature<TerminalCall::kPostConnectCall> {
  using Method = SdkMethod<LONG /*machine*/, LONG /*value*/>;
};
template <>
struct SdkSignature<TerminalCall::kSetDeviceEnabled> {
  using Method = SdkMethod<LONG /*machine*/, VARIANT_BOOL /*enabled*/>;
};
template <>
struct SdkSignature<TerminalCall::kReadStatus> {
  using Method = SdkMethod<LONG /*machine*/, LONG /*item*/, LONG* /*value*/>;
};
template <>
struct SdkSignature<TerminalCall::kLoadAttendanceLog> {
  using Method = SdkMethod<LONG /*machine*/>;
};
template <>
struct SdkSignature<TerminalCall::kUsesTextEnrolment> {
  using Method = SdkMethod<LONG /*machine*/>;
};
// The text is an [out] BSTR: passed in as null, allocated by the control, freed by the caller.
// After it: two extras, year, month, day, hour, minute, second, and one in/out extra.
template <>
struct SdkSignature<TerminalCall::kNextRecordText> {
  using Method = SdkMethod<LONG /*machine*/, BSTR* /*enrolment*/, LONG*, LONG*, LONG*, LONG*, LONG*,
                           LONG*, LONG*, LONG*, LONG*>;
};
// After the enrolment number: two extras, year, month, day, hour, minute, second, two extras.
template <>
struct SdkSignature<TerminalCall::kNextRecordNumber> {
  using Method = SdkMethod<LONG /*machine*/, LONG* /*enrolment*/, LONG*, LONG*, LONG*, LONG*, LONG*,
                           LONG*, LONG*, LONG*, LONG*, LONG*>;
};
template <>
struct SdkSignature<TerminalCall::kClearAttendanceLog> {
  using Method = SdkMethod<LONG /*machine*/>;
};
template <>
struct SdkSignature<TerminalCall::kPostDownloadCall> {
  using Method = SdkMethod<LONG /*machine*/>;
};
template <>
struct SdkSignature<TerminalCall::kCloseLink> {
  using Method = SdkMethod<>;
};

}  // namespace attendance
