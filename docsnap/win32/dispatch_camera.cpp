// Invoke by dispatch identifier: arguments packed last first, results and raised errors unpacked.
#include "docsnap/win32/dispatch_camera.h"

#include <oleauto.h>

#include <cstdio>

#include "docsnap/docsnap_texts.h"
#include "platform/win32/wide_text.h"

namespace docsnap {
namespace {

using platform::win32::Narrow;
using platform::win32::Wide;

// The variants of one call, cleared (BSTRs freed) with it.
class PackedArguments {
 public:
  // Each variant is initialised first, so clearing is valid even if packing stops halfway with an
  // exception.
  explicit PackedArguments(std::size_t count) : values_(count) {
    for (VARIANT& value : values_) VariantInit(&value);
  }
  ~PackedArguments() {
    for (VARIANT& value : values_) VariantClear(&value);
  }
  // A copy would hold the same BSTR pointers and free them a second time.
  PackedArguments(const PackedArguments&) = delete;
  PackedArguments& operator=(const PackedArguments&) = delete;

  VARIANT& operator[](std::size_t index) { return values_[index]; }
  VARIANT* data() { return values_.data(); }

 private:
  std::vector<VARIANT> values_;
};

// Puts the operation's name before the message, the form shared by the CameraErrors raised here.
std::string Described(CameraDispId id, const std::string& what) {
  return std::string(CameraOperationName(id)) + ": " + what;
}

// Copies the text and leaves the BSTR to its owner. The length comes from the BSTR itself, so
// embedded null characters do not cut it short; a null BSTR counts as empty.
std::string TextOf(BSTR text) {
  return text == nullptr ? std::string() : Narrow(std::wstring_view(text, SysStringLen(text)));
}

// The control's own words for a raised error, its HRESULT when it gave none.
std::string RaisedText(EXCEPINFO& exception) {
  // A control may put off filling in the texts until asked, so this must come before they are
  // read.
  if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
  std::string text = TextOf(exception.bstrDescription);
  if (text.empty()) {
    char code[32];
    // A control sets either scode or wCode: with scode 0 and wCode 1004 the text is "error
    // 0x000003EC".
    std::snprintf(
        code, sizeof code, "error 0x%08lX",
        static_cast<unsigned long>(exception.scode != 0 ? exception.scode : exception.wCode));
    text = code;
  }
  // The caller of Invoke owns these three strings. SysFreeString accepts null, so unset ones do no
  // harm.
  SysFreeString(exception.bstrDescription);
  SysFreeString(exception.bstrSource);
  SysFreeString(exception.bstrHelpFile);
  return text;
}

}  // namespace

// The one path to the control: packs the arguments, invokes the method and turns failures into
// CameraError. The other methods differ only in what they do with the variant it returns.
VARIANT DispatchCamera::Call(CameraDispId id, const std::vector<Argument>& arguments) {
  if (control_ == nullptr) throw CameraError(Described(id, std::string(texts::kCameraMissing)));
  PackedArguments packed(arguments.size());
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Invoke takes the arguments last first.
    VARIANT& value = packed[arguments.size() - 1 - i];
    if (const auto* number = std::get_if<std::int32_t>(&arguments[i])) {
      value.vt = VT_I4;
      value.lVal = *number;
    } else {
      value.vt = VT_BSTR;
      // The BSTR belongs to packed from here on and is freed with it, whether Call returns or
      // throws.
      value.bstrVal = SysAllocString(Wide(std::get<std::string>(arguments[i])).c_str());
      if (value.bstrVal == nullptr) throw CameraError(Described(id, "out of memory"));
    }
  }
  // No named arguments: the control tells them apart by position alone.
  DISPPARAMS params{packed.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
  VARIANT result;
  VariantInit(&result);
  // Zeroed so that RaisedText finds null pointers in the fields the control leaves unset.
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  const HRESULT status =
      control_->Invoke(static_cast<DISPID>(id), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                       &params, &result, &exception, &bad_argument);
  // Tested before FAILED, which is true for this code as well; only here does exception hold the
  // control's description.
  if (status == DISP_E_EXCEPTION) throw CameraError(Described(id, RaisedText(exception)));
  if (FAILED(status)) {
    char code[32];
    std::snprintf(code, sizeof code, "call failed (0x%08lX)", static_cast<unsigned long>(status));
    throw CameraError(Described(id, code));
  }
  return result;
}

// Converts the variant in place, so a control may answer with another numeric type or with digits
// as text; an empty result becomes 0.
std::int32_t DispatchCamera::CallForInteger(CameraDispId id,
                                            const std::vector<Argument>& arguments) {
  VARIANT result = Call(id, arguments);
  const HRESULT converted = VariantChangeType(&result, &result, 0, VT_I4);
  // Read before the variant is cleared, but returned only if the conversion succeeded. The throw
  // waits until after VariantClear so that nothing the variant holds leaks.
  const std::int32_t value = result.lVal;
  VariantClear(&result);
  if (FAILED(converted)) throw CameraError(Described(id, "the result is not a number"));
  return value;
}

std::string DispatchCamera::CallForText(CameraDispId id, const std::vector<Argument>& arguments) {
  VARIANT result = Call(id, arguments);
  const HRESULT converted = VariantChangeType(&result, &result, 0, VT_BSTR);
  // bstrVal is read only after a successful conversion, as otherwise the variant still holds its
  // old type. TextOf copies the characters before VariantClear frees them.
  const std::string text = SUCCEEDED(converted) ? TextOf(result.bstrVal) : std::string();
  VariantClear(&result);
  if (FAILED(converted)) throw CameraError(Described(id, "the result is not a text"));
  return text;
}

// The list order here is the control's parameter order, and its integer answer is passed on
// without being interpreted.
std::int32_t DispatchCamera::OpenDevice(std::int32_t device, std::int32_t format_flag,
                                        std::int32_t width, std::int32_t height) {
  return CallForInteger(CameraDispId::OpenDevice, {device, format_flag, width, height});
}

// Drops only the returned value: a raised error or failed call still throws from Call. The variant
// is cleared because it may own a string or an object.
void DispatchCamera::CallIgnoringResult(CameraDispId id, const std::vector<Argument>& arguments) {
  VARIANT ignored = Call(id, arguments);
  VariantClear(&ignored);
}

void DispatchCamera::CloseDevice() {
  CallIgnoringResult(CameraDispId::CloseDevice, {});
}
void DispatchCamera::ZoomEnlarge() {
  CallIgnoringResult(CameraDispId::ZoomEnlarge, {});
}
void DispatchCamera::ZoomShrink() {
  CallIgnoringResult(CameraDispId::ZoomShrink, {});
}
void DispatchCamera::RotateRight() {
  CallIgnoringResult(CameraDispId::RotateRight, {});
}
void DispatchCamera::RotateLeft() {
  CallIgnoringResult(CameraDispId::RotateLeft, {});
}
// The integer goes to the control as given, with no check or conversion to a boolean.
void DispatchCamera::SetAutoCrop(std::int32_t on) {
  CallIgnoringResult(CameraDispId::SetAutoCrop, {on});
}
// The path is converted to wide text and sent as a BSTR. Normal return means that the call itself
// succeeded; a status value returned by the control is dropped.
void DispatchCamera::CaptureToFile(const std::string& path) {
  CallIgnoringResult(CameraDispId::CaptureToFile, {path});
}
void DispatchCamera::SetCaptureOption(std::int32_t option) {
  CallIgnoringResult(CameraDispId::SetCaptureOption, {option});
}
std::int32_t DispatchCamera::GetDeviceCount() {
  return CallForInteger(CameraDispId::GetDeviceCount, {});
}
std::int32_t DispatchCamera::GetResolutionCount(std::int32_t device, std::int32_t format_code) {
  return CallForInteger(CameraDispId::GetResolutionCount, {device, format_code});
}
std::int32_t DispatchCamera::GetFormatCount(std::int32_t device) {
  return CallForInteger(CameraDispId::GetFormatCount, {device});
}
std::int32_t DispatchCamera::GetFormatKind(std::int32_t entry) {
  return CallForInteger(CameraDispId::GetFormatKind, {entry});
}
// As with GetDeviceName, a numeric answer would come back as its digits, since CallForText
// converts it.
std::string DispatchCamera::GetResolutionText(std::int32_t index) {
  return CallForText(CameraDispId::GetResolutionText, {index});
}
std::string DispatchCamera::GetDeviceName(std::int32_t device) {
  return CallForText(CameraDispId::GetDeviceName, {device});
}
void DispatchCamera::ShowSettingsDialog() {
  CallIgnoringResult(CameraDispId::ShowSettingsDialog, {});
}
void DispatchCamera::FitToWindow() {
  CallIgnoringResult(CameraDispId::FitToWindow, {});
}
void DispatchCamera::ActualSize() {
  CallIgnoringResult(CameraDispId::ActualSize, {});
}
// The output path goes first, ahead of the two inputs; swapping entries in this list would still
// compile, as all three are strings.
void DispatchCamera::CombineImages(const std::string& output, const std::string& first,
                                   const std::string& second, std::int32_t mode) {
  CallIgnoringResult(CameraDispId::CombineImages, {output, first, second, mode});
}
void DispatchCamera::SetManualCrop(std::int32_t on) {
  CallIgnoringResult(CameraDispId::SetManualCrop, {on});
}

}  // namespace docsnap
