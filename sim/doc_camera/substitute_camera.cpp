// The substitute camera control: dispatch calls by identifier over the INI-described devices, and
// just enough in-place activation for a container to show its live picture.
#include "sim/doc_camera/substitute_camera.h"

#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "docsnap/camera_control.h"
#include "docsnap/win32/cam_ocx.h"
#include "image/dib.h"
#include "image/jpeg.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"
#include "sim/doc_camera/camera_setup.h"
#include "sim/doc_camera/synthetic_picture.h"

namespace sim {
namespace {

using docsnap::CameraDispId;
using platform::win32::Narrow;
using platform::win32::Wide;

// Raised and lowered by the camera's constructor and destructor. Its address also serves
// ThisModule as a place known to lie in this DLL.
std::atomic<long> live_cameras{0};

constexpr wchar_t kViewClass[] = L"DocCameraSubstituteView";
constexpr UINT_PTR kFrameTimer = 1;
// Ten pictures a second while the view exists.
constexpr UINT kFrameMilliseconds = 100;
// The live view is rendered at this width whatever resolution is open, and then stretched, which
// keeps a repaint cheap.
constexpr int kPreviewWidth = 320;
constexpr int kJpegQuality = 90;

// A failure the caller sees as a raised error with this text.
class Raised : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The control runs inside another program, so a null module name would give that program's handle
// and not the DLL's.
HMODULE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&live_cameras), &module);
  return module;
}

CameraSetup LoadSetup() {
  wchar_t module_path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(ThisModule(), module_path, MAX_PATH);
  std::wstring path(module_path, length);
  // Cuts after the last backslash and keeps it, so the file is looked for beside the DLL and not
  // in the working directory.
  path = path.substr(0, path.find_last_of(L'\\') + 1) + kCameraSetupFile;
  std::ifstream file(path.c_str(), std::ios::binary);
  // A file that cannot be opened means the default camera. One that opens but does not parse
  // throws, and CreateSubstituteCamera reports it.
  if (!file) return DefaultCameraSetup();
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return ParseCameraSetup(text);
}

// Argument `index` in call order (the DISPPARAMS hold them last first).
VARIANT Argument(const DISPPARAMS* params, UINT index, VARTYPE type) {
  // `index` must be below cArgs, which Invoke has checked through ParameterCount. With four
  // arguments, index 0 is rgvarg[3]. The converted copy belongs to the caller.
  VARIANT value;
  VariantInit(&value);
  if (FAILED(VariantChangeType(&value, &params->rgvarg[params->cArgs - 1 - index], 0, type))) {
    throw Raised("argument " + std::to_string(index + 1) + " has the wrong type");
  }
  return value;
}

std::int32_t IntArgument(const DISPPARAMS* params, UINT index) {
  // A VT_I4 holds nothing to free, so the copy needs no VariantClear.
  return Argument(params, index, VT_I4).lVal;
}

std::string TextArgument(const DISPPARAMS* params, UINT index) {
  VARIANT value = Argument(params, index, VT_BSTR);
  // The length comes from the BSTR itself, which also covers a null one: SysStringLen gives 0 for
  // it.
  std::string text = Narrow(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
  VariantClear(&value);
  return text;
}

// Parameters each identifier takes; -1 for an identifier the control does not have.
int ParameterCount(DISPID id) {
  // Invoke trusts this table: an identifier missing here never reaches Call, and a count too low
  // would let Argument read outside the array. A new operation needs an entry here and a case in
  // Call.
  switch (static_cast<CameraDispId>(id)) {
    case CameraDispId::CloseDevice:
    case CameraDispId::ZoomEnlarge:
    case CameraDispId::ZoomShrink:
    case CameraDispId::RotateRight:
    case CameraDispId::RotateLeft:
    case CameraDispId::GetDeviceCount:
    case CameraDispId::ShowSettingsDialog:
    case CameraDispId::FitToWindow:
    case CameraDispId::ActualSize:
      return 0;
    case CameraDispId::SetAutoCrop:
    case CameraDispId::CaptureToFile:
    case CameraDispId::SetCaptureOption:
    case CameraDispId::GetFormatCount:
    case CameraDispId::GetFormatKind:
    case CameraDispId::GetResolutionText:
    case CameraDispId::GetDeviceName:
    case CameraDispId::SetManualCrop:
      return 1;
    case CameraDispId::GetResolutionCount:
      return 2;
    case CameraDispId::OpenDevice:
    case CameraDispId::CombineImages:
      return 4;
  }
  return -1;
}

// One object behind three interfaces. Calls arrive through Invoke, which checks them and passes
// them to Call; Call changes the state below and asks for a repaint, and Paint draws from that
// state. The container's calls create, move and destroy the view window, which is not needed for
// opening a device or capturing.
class SubstituteCamera final : public IDispatch, public IOleObject, public IOleInPlaceObject {
 public:
  explicit SubstituteCamera(CameraSetup setup) : setup_(std::move(setup)) { ++live_cameras; }
  ~SubstituteCamera() {
    // The window goes first, while the members its messages use still exist.
    DestroyView();
    if (site_ != nullptr) site_->Release();
    --live_cameras;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    // IUnknown is answered with the IDispatch base each time, because COM tells objects apart by
    // that pointer. The casts matter: the three bases have different addresses within the object.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == docsnap::kCamOcxDispatchId) {
      *object = static_cast<IDispatch*>(this);
    } else if (iid == IID_IOleObject) {
      *object = static_cast<IOleObject*>(this);
    } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject) {
      *object = static_cast<IOleInPlaceObject*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Zero tells callers there is no type information, in line with GetTypeInfo below.
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (const docsnap::CameraOperation& operation : docsnap::kCameraOperations) {
        // Only names[0] is the operation; further names would be those of its arguments, which the
        // control does not know. They stay DISPID_UNKNOWN and make the whole call answer
        // DISP_E_UNKNOWNNAME. Case does not matter.
        if (i == 0 && lstrcmpiW(names[0], Wide(operation.name).c_str()) == 0) {
          ids[0] = static_cast<DISPID>(operation.id);
        }
      }
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    const int expected = ParameterCount(id);
    if (expected < 0) return DISP_E_MEMBERNOTFOUND;
    // The count must match exactly, as there are no optional arguments; Argument relies on it for
    // its index.
    if (params == nullptr || params->cArgs != static_cast<UINT>(expected)) {
      return DISP_E_BADPARAMCOUNT;
    }
    // Named arguments would break the plain last-first order by which Argument finds a position.
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    // No C++ exception may cross a COM call, so a failure in Call, from a raised error to an
    // unreadable picture, leaves as DISP_E_EXCEPTION with its text.
    try {
      VARIANT answer = Call(static_cast<CameraDispId>(id), params);
      // The answer may own a string, as with GetDeviceName. It passes to the caller, or is freed
      // here when the caller wants no result.
      if (result != nullptr) {
        *result = answer;
      } else {
        VariantClear(&answer);
      }
      return S_OK;
    } catch (const std::exception& e) {
      if (exception != nullptr) {
        *exception = {};
        // Both strings become the caller's to free.
        exception->bstrSource = SysAllocString(L"DocCameraSubstitute");
        exception->bstrDescription = SysAllocString(Wide(e.what()).c_str());
        exception->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
  }

  // IOleObject: what a container calls to site and activate a control in place.
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
    // The new site is taken before the old one is dropped; with the same site passed again, the
    // other order could destroy it in between.
    if (site != nullptr) site->AddRef();
    if (site_ != nullptr) site_->Release();
    site_ = site;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override {
    if (site == nullptr) return E_POINTER;
    *site = site_;
    // The caller gets a reference of its own and has to release it.
    if (site_ != nullptr) site_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
  // There is nothing to save, so the option is ignored. The device stays open; only the view goes.
  HRESULT STDMETHODCALLTYPE Close(DWORD) override { return InPlaceDeactivate(); }
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                   LPCRECT position) override {
    if (verb != OLEIVERB_INPLACEACTIVATE && verb != OLEIVERB_SHOW && verb != OLEIVERB_UIACTIVATE &&
        verb != OLEIVERB_PRIMARY) {
      // A success code, although nothing has been activated.
      return OLEOBJ_S_INVALIDVERB;
    }
    // Already active: going on would make a second window and lose the handle of the first.
    if (view_ != nullptr) return S_OK;
    if (site != nullptr && site != site_) SetClientSite(site);
    return ActivateInPlace(parent, position);
  }
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* class_id) override {
    if (class_id == nullptr) return E_POINTER;
    *class_id = docsnap::kCamOcxClassId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return OLE_S_USEREG; }
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL* size) override {
    // Only remembered for GetExtent; the view itself is resized through SetObjectRects.
    if (size != nullptr) extent_ = *size;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* size) override {
    if (size == nullptr) return E_POINTER;
    *size = extent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
    if (status == nullptr) return E_POINTER;
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
              OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleWindow and IOleInPlaceObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (window == nullptr) return E_POINTER;
    *window = view_;
    // There is no window before activation or after deactivation.
    return view_ != nullptr ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override {
    // Makes a repeated call harmless: the site hears of the end of an activation once.
    if (view_ == nullptr) return S_OK;
    DestroyView();
    IOleInPlaceSite* in_place = nullptr;
    if (site_ != nullptr && SUCCEEDED(site_->QueryInterface(IID_IOleInPlaceSite,
                                                            reinterpret_cast<void**>(&in_place)))) {
      in_place->OnInPlaceDeactivate();
      in_place->Release();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UIDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT) override {
    if (position != nullptr && view_ != nullptr) {
      // Takes left, top, right and bottom and needs a width and height: from 10 to 330 is 320
      // wide. The clipping rectangle is not used.
      MoveWindow(view_, position->left, position->top, position->right - position->left,
                 position->bottom - position->top, TRUE);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

 private:
  // Asks the site for the parent window and position, then creates the view there. Without a site
  // that offers IOleInPlaceSite it fails before anything is created.
  HRESULT ActivateInPlace(HWND parent, LPCRECT position) {
    IOleInPlaceSite* in_place = nullptr;
    if (site_ == nullptr ||
        FAILED(site_->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&in_place)))) {
      return E_UNEXPECTED;
    }
    RECT rect = position != nullptr ? *position : RECT{0, 0, 0, 0};
    // The caller's parent and rectangle stand unless the site agrees to activation and supplies
    // its own.
    HWND site_window = parent;
    if (in_place->CanInPlaceActivate() == S_OK) {
      in_place->OnInPlaceActivate();
      in_place->GetWindow(&site_window);
      IOleInPlaceFrame* frame = nullptr;
      IOleInPlaceUIWindow* document = nullptr;
      RECT clip;
      OLEINPLACEFRAMEINFO frame_info{};
      frame_info.cb = sizeof frame_info;
      // Called for `rect`, which it overwrites with the container's position. The frame and
      // document window come along as counted references and are dropped unused.
      if (SUCCEEDED(in_place->GetWindowContext(&frame, &document, &rect, &clip, &frame_info))) {
        if (frame != nullptr) frame->Release();
        if (document != nullptr) document->Release();
      }
    }
    in_place->Release();
    CreateView(site_window, rect);
    return view_ != nullptr ? S_OK : E_FAIL;
  }

  void CreateView(HWND parent, const RECT& rect) {
    const HINSTANCE module = ThisModule();
    platform::win32::RegisterChildWindowClass(
        module, kViewClass, platform::win32::WindowProcedure<&SubstituteCamera::HandleView>);
    // The last argument hands this object to the new window, since HandleView is a member and
    // needs one to run on.
    view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, rect.left,
                            rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                            nullptr, module, this);
    if (view_ == nullptr) return;
    // Set only once the window exists; its ticks drive frame_ and the repaints.
    SetTimer(view_, kFrameTimer, kFrameMilliseconds, nullptr);
  }

  void DestroyView() {
    // Makes the call repeatable: the destructor runs it even when InPlaceDeactivate already has.
    if (view_ == nullptr) return;
    KillTimer(view_, kFrameTimer);
    DestroyWindow(view_);
    view_ = nullptr;
  }

  LRESULT HandleView(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_TIMER && wparam == kFrameTimer) {
      // The tick advances the picture and Paint only draws it, so an extra repaint shows the same
      // frame. Capture takes this number too.
      ++frame_;
      // FALSE skips erasing, because Paint fills the whole client area itself; erasing first would
      // flicker.
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    }
    if (message == WM_PAINT) {
      Paint(window);
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // The live picture: a small rendering scaled into the window, turned, fitted or zoomed.
  void Paint(HWND window) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as drawn; without it Windows would keep sending WM_PAINT.
    const HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // With no device open the view stays black under its caption.
    if (open_) {
      // Keeps the proportions of the open resolution: 2592*1944 gives 320 * 1944 / 2592 = 240. The
      // max guards the division against a zero width.
      const int height = kPreviewWidth * open_height_ / std::max(1, open_width_);
      const image::RgbImage picture = Turned(RenderPicture(kPreviewWidth, height, frame_));
      // Read after turning, when a 320 by 240 picture may have become 240 by 320, so the fit uses
      // the sides as shown.
      const int source_width = picture.width, source_height = picture.height;
      // Fitted by default, then enlarged or reduced by the zoom steps.
      double scale = std::min(static_cast<double>(client.right) / source_width,
                              static_cast<double>(client.bottom) / source_height);
      // Undoes the reduction to preview width: 2592 / 320 = 8.1, so the 320 pixels are drawn 2592
      // wide. Turning does not change the factor.
      if (actual_size_) scale = static_cast<double>(open_width_) / kPreviewWidth;
      // In a window of 601 by 386, a 320 by 240 picture fits at min(1.88, 1.61) = 1.61; one
      // enlarging step makes it about 2.01.
      scale *= zoom_;
      const int width = static_cast<int>(source_width * scale);
      const int shown_height = static_cast<int>(source_height * scale);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = source_width;
      // A negative height declares the rows top-down, matching the RowOrder passed to DibPixels;
      // if only one of them changed, the picture would stand on its head.
      info.bmiHeader.biHeight = -source_height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 24;
      info.bmiHeader.biCompression = BI_RGB;
      const std::string rows = image::DibPixels(picture, image::RowOrder::TopDown);
      SetStretchBltMode(dc, HALFTONE);
      // Centres the picture. When it is larger than the window the offset is negative, (601 -
      // 2592) / 2 = -995, and its middle stays in view.
      StretchDIBits(dc, (client.right - width) / 2, (client.bottom - shown_height) / 2, width,
                    shown_height, 0, 0, source_width, source_height, rows.data(), &info,
                    DIB_RGB_COLORS, SRCCOPY);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 0));
    SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    // The device is looked up only while open_ is set: OpenDevice has checked that index, whereas
    // before it the list may be empty.
    const std::wstring caption = open_ ? Wide(setup_.devices[open_device_].name) + L"  " +
                                             std::to_wstring(open_width_) + L"*" +
                                             std::to_wstring(open_height_)
                                       : std::wstring(L"未打开设备");
    TextOutW(dc, 8, 8, caption.c_str(), static_cast<int>(caption.size()));
    EndPaint(window, &paint);
  }

  image::RgbImage Turned(const image::RgbImage& picture) const {
    image::RgbImage turned = picture;
    // Brings the count into 0 to 3 even when negative: -1 % 4 is -1, plus 4 is 3, so one turn left
    // is done as three turns right.
    for (int quarter = 0; quarter < (quarter_turns_ % 4 + 4) % 4; ++quarter) {
      // A quarter turn swaps the sides, so width and height change places.
      image::RgbImage next(turned.height, turned.width);
      for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
          const std::uint8_t* from = turned.Row(y) + x * 3;
          // One turn clockwise: the pixel at column x, row y goes to row x, column height - 1 - y.
          // In a picture 240 high the top left pixel lands in column 239 of row 0, the top right
          // corner.
          std::uint8_t* to = next.Row(x) + (turned.height - 1 - y) * 3;
          to[0] = from[0];
          to[1] = from[1];
          to[2] = from[2];
        }
      }
      turned = std::move(next);
    }
    return turned;
  }

  void Redraw() {
    // The state may change before activation or after it; with no window there is nothing to
    // repaint, and the next Paint picks the state up.
    if (view_ != nullptr) InvalidateRect(view_, nullptr, FALSE);
  }

  const CameraDevice& Device(std::int32_t index) const {
    // The queries raise an error for a bad index, while OpenDevice makes its own check and answers
    // -1.
    if (index < 0 || index >= static_cast<std::int32_t>(setup_.devices.size())) {
      throw Raised("no device " + std::to_string(index));
    }
    return setup_.devices[index];
  }

  static VARIANT Integer(std::int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
  }

  static VARIANT Text(const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // The string belongs to whoever receives the VARIANT; Invoke passes it on or frees it.
    v.bstrVal = SysAllocString(Wide(text).c_str());
    return v;
  }

  // Carries out one operation, with the argument count already checked by Invoke. Commands answer
  // 0, queries their value, and a failure is thrown as an exception.
  VARIANT Call(CameraDispId id, const DISPPARAMS* p) {
    switch (id) {
      case CameraDispId::OpenDevice: {
        const std::int32_t index = IntArgument(p, 0);
        if (index < 0 || index >= static_cast<std::int32_t>(setup_.devices.size())) {
          return Integer(-1);
        }
        const CameraDevice& device = setup_.devices[index];
        // Comes before the other arguments are read and before OpenResult, so OpenRaises wins over
        // both.
        if (device.open_raises) throw Raised("设备被占用: " + device.name);
        // The second argument is not read. These two are converted before OpenResult is looked at,
        // so a wrong type raises an error even for a device set to fail.
        const std::int32_t width = IntArgument(p, 2), height = IntArgument(p, 3);
        // A failed open returns before the state changes, so a device opened earlier stays open.
        if (device.open_result != 0) return Integer(device.open_result);
        // Reached only when OpenResult is 0, so a configured failure hides a bad size.
        if (width <= 0 || height <= 0) return Integer(-2);
        open_ = true;
        open_device_ = index;
        open_width_ = width;
        open_height_ = height;
        Redraw();
        return Integer(0);
      }
      case CameraDispId::CloseDevice:
        // Zoom, turn and crop settings are kept and apply again after the next OpenDevice.
        open_ = false;
        Redraw();
        return Integer(0);
      case CameraDispId::ZoomEnlarge:
        // Steps multiply, so one step in and one out cancel: 1.25 / 1.25 = 1.
        zoom_ *= 1.25;
        // Zooming leaves actual size, so the factor then applies to the fitted scale.
        actual_size_ = false;
        Redraw();
        return Integer(0);
      case CameraDispId::ZoomShrink:
        zoom_ /= 1.25;
        actual_size_ = false;
        Redraw();
        return Integer(0);
      case CameraDispId::RotateRight:
        // Turns the live view only; Capture writes the picture unturned.
        ++quarter_turns_;
        Redraw();
        return Integer(0);
      case CameraDispId::RotateLeft:
        --quarter_turns_;
        Redraw();
        return Integer(0);
      case CameraDispId::FitToWindow:
        zoom_ = 1.0;
        actual_size_ = false;
        Redraw();
        return Integer(0);
      case CameraDispId::ActualSize:
        zoom_ = 1.0;
        // Paint then takes its scale from the open resolution and no longer from the window.
        actual_size_ = true;
        Redraw();
        return Integer(0);
      case CameraDispId::SetAutoCrop:
        auto_crop_ = IntArgument(p, 0) != 0;
        return Integer(0);
      case CameraDispId::SetManualCrop:
        manual_crop_ = IntArgument(p, 0) != 0;
        return Integer(0);
      case CameraDispId::SetCaptureOption:
        // The value has no effect, but the conversion still raises an error for an argument of the
        // wrong type.
        IntArgument(p, 0);
        return Integer(0);
      case CameraDispId::CaptureToFile:
        Capture(TextArgument(p, 0));
        return Integer(0);
      case CameraDispId::GetDeviceCount:
        return Integer(static_cast<std::int32_t>(setup_.devices.size()));
      case CameraDispId::GetDeviceName:
        return Text(Device(IntArgument(p, 0)).name);
      case CameraDispId::GetFormatCount:
        // Remembers the device's list for GetFormatKind, which takes an entry number and no
        // device. The pointer stays valid because setup_ is not changed after construction.
        kinds_ = &Device(IntArgument(p, 0)).format_kinds;
        return Integer(static_cast<std::int32_t>(kinds_->size()));
      case CameraDispId::GetFormatKind: {
        const std::int32_t entry = IntArgument(p, 0);
        // Null until GetFormatCount has succeeded once, so asking for a kind first raises an
        // error.
        if (kinds_ == nullptr || entry < 0 || entry >= static_cast<std::int32_t>(kinds_->size())) {
          throw Raised("no format entry " + std::to_string(entry));
        }
        return Integer((*kinds_)[entry]);
      }
      case CameraDispId::GetResolutionCount: {
        const CameraDevice& device = Device(IntArgument(p, 0));
        const std::int32_t code = IntArgument(p, 1);
        // Selects the list GetResolutionText reads. The bound 3 is the size of the resolutions
        // array; another code clears the selection and counts as 0.
        listed_ = code >= 0 && code < 3 ? &device.resolutions[code] : nullptr;
        return Integer(listed_ != nullptr ? static_cast<std::int32_t>(listed_->size()) : 0);
      }
      case CameraDispId::GetResolutionText: {
        const std::int32_t index = IntArgument(p, 0);
        // Refers to the device and code of the latest GetResolutionCount, so a caller finishes one
        // list before counting the next.
        if (listed_ == nullptr || index < 0 ||
            index >= static_cast<std::int32_t>(listed_->size())) {
          throw Raised("no resolution " + std::to_string(index));
        }
        return Text((*listed_)[index]);
      }
      case CameraDispId::ShowSettingsDialog:
        // Modal: the call returns only when the box is closed. Without a view the box simply has
        // no owner.
        MessageBoxW(view_, L"亮度、对比度与曝光由设备自动调节。", L"参数设置",
                    MB_OK | MB_ICONINFORMATION);
        return Integer(0);
      case CameraDispId::CombineImages: {
        // Read before the CombineWrites check, so a wrong type here raises an error even when
        // nothing will be written. The other arguments are not looked at in that case.
        const std::string output = TextArgument(p, 0);
        // As the real control may: a join that fails says nothing.
        if (!setup_.combine_writes) return Integer(0);
        // Both pictures are read before the output is written; one that cannot be read leaves no
        // output behind.
        const image::RgbImage first = image::ReadJpegFile(TextArgument(p, 1));
        const image::RgbImage second = image::ReadJpegFile(TextArgument(p, 2));
        image::WriteJpegFile(output, Join(first, second, IntArgument(p, 3)), kJpegQuality);
        return Integer(0);
      }
    }
    // Not reached through Invoke as long as ParameterCount lists just the identifiers handled
    // above.
    throw Raised("unknown call");
  }

  void Capture(const std::string& path) {
    // Checked first, so capturing with no open device raises an error even when CaptureWrites is
    // 0.
    if (!open_) throw Raised("设备未打开");
    // CaptureToFile still answers 0, so the caller can notice only by the missing file.
    if (!setup_.capture_writes) return;
    // Automatic cropping wins when both flags are set.
    const CropMode crop = auto_crop_     ? CropMode::Automatic
                          : manual_crop_ ? CropMode::Manual
                                         : CropMode::None;
    // Rendered anew at the full open resolution, not from the preview, so zoom and turns do not
    // show in the file.
    image::WriteJpegFile(path, Crop(RenderPicture(open_width_, open_height_, frame_), crop),
                         kJpegQuality);
  }

  // Starts at one, the creator's reference, which CreateSubstituteCamera gives up.
  std::atomic<ULONG> references_{1};
  CameraSetup setup_;
  // A counted reference, released when the site is replaced and in the destructor.
  IOleClientSite* site_ = nullptr;
  HWND view_ = nullptr;
  SIZEL extent_{15901, 10213};  // 601 × 386 pixels in HIMETRIC at 96 dpi
  // Points into setup_, at the list GetFormatCount chose last; not owned.
  const std::vector<std::int32_t>* kinds_ = nullptr;
  // Points into setup_, at the list GetResolutionCount chose last; null when the code had none.
  const std::vector<std::string>* listed_ = nullptr;
  bool open_ = false;
  std::int32_t open_device_ = 0, open_width_ = 0, open_height_ = 0;
  bool auto_crop_ = false, manual_crop_ = false;
  bool actual_size_ = false;
  // A factor on top of the fitted or actual scale.
  double zoom_ = 1.0;
  // Right turns minus left turns; may be negative, and Turned reduces it.
  int quarter_turns_ = 0;
  unsigned frame_ = 0;
};

void SetErrorText(const std::string& text) {
  ICreateErrorInfo* create = nullptr;
  // The text is only an addition to the HRESULT, so failing to make it is passed over.
  if (FAILED(CreateErrorInfo(&create))) return;
  // SetDescription wants a pointer to non-const text; the temporary string lives until the call
  // returns.
  create->SetDescription(const_cast<LPOLESTR>(Wide(text).c_str()));
  IErrorInfo* info = nullptr;
  if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
    // The thread's error slot keeps a reference of its own, so ours is released right after.
    SetErrorInfo(0, info);
    info->Release();
  }
  create->Release();
}

}  // namespace

HRESULT CreateSubstituteCamera(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  SubstituteCamera* camera = nullptr;
  try {
    // Reading the INI file may throw, and the exception must not leave a COM entry point; the
    // caller gets E_FAIL and the text through the thread's error object.
    camera = new SubstituteCamera(LoadSetup());
  } catch (const std::exception& e) {
    SetErrorText("DocCamera.ini: " + std::string(e.what()));
    return E_FAIL;
  }
  const HRESULT result = camera->QueryInterface(iid, object);
  // Drops the creator's reference. After a successful QueryInterface the caller holds the one
  // left; after a failed one the count reaches zero and the camera is deleted.
  camera->Release();
  return result;
}

long LiveSubstituteCameras() {
  return live_cameras;
}

}  // namespace sim
