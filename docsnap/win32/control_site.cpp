// Siting, in-place activation and removal of one ActiveX control.
#include "docsnap/win32/control_site.h"

#include <ocidl.h>

#include "docsnap/win32/cam_ocx.h"

namespace docsnap {
namespace {

// Brings one ActiveX control to life inside a child window, answers its questions while it runs
// there, and takes it down again. Create makes the object, gives it this site and activates it;
// during activation the control may call back for the window and its rectangles, which come from
// the area's client rectangle. The destructor undoes these steps, also after a Create that failed
// halfway.
RECT AreaRect(HWND area) {
  RECT rect;
  GetClientRect(area, &rect);
  return rect;
}

}  // namespace

ControlSite::~ControlSite() {
  // The order matters: the control leaves its window and closes while its site still answers, then
  // forgets the site, and is released last. The site's reference counts are fixed, so a pointer
  // the control kept would not hold this object alive.
  if (dispatch_ != nullptr) dispatch_->Release();
  if (control_ == nullptr) return;
  IOleInPlaceObject* in_place = nullptr;
  if (SUCCEEDED(
          control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place)))) {
    in_place->InPlaceDeactivate();
    in_place->Release();
  }
  control_->Close(OLECLOSE_NOSAVE);
  control_->SetClientSite(nullptr);
  control_->Release();
}

// Call it once per object, as a second call would overwrite control_ without releasing it. After a
// failure past this first step control_ stays set, and the destructor cleans it up.
HRESULT ControlSite::Create(REFCLSID class_id) {
  HRESULT result = CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                    reinterpret_cast<void**>(&control_));
  if (FAILED(result)) return result;
  control_->SetClientSite(static_cast<IOleClientSite*>(this));
  // A control that keeps a state asks to be initialised as new before it is shown.
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(
          control_->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    persist->InitNew();
    persist->Release();
  }
  RECT rect = AreaRect(area_);
  // HIMETRIC: hundredths of a millimetre, at the screen's 96 pixels to the inch.
  SIZEL extent{MulDiv(rect.right, 2540, 96), MulDiv(rect.bottom, 2540, 96)};
  control_->SetExtent(DVASPECT_CONTENT, &extent);
  result = control_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this),
                            0, area_, &rect);
  if (FAILED(result)) return result;
  // When this succeeds, result still holds the success code of DoVerb; only the fallback replaces
  // it.
  if (FAILED(control_->QueryInterface(kCamOcxDispatchId, reinterpret_cast<void**>(&dispatch_)))) {
    result = control_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch_));
  }
  return result;
}

// Each base has its own IUnknown, so IUnknown is answered through IOleClientSite every time, as
// COM identity requires. No AddRef is needed because the counts are fixed.
HRESULT STDMETHODCALLTYPE ControlSite::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame) {
    *object = static_cast<IOleInPlaceFrame*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// The site offers no container; the pointer is cleared so that the caller never reads a stale one.
HRESULT STDMETHODCALLTYPE ControlSite::GetContainer(IOleContainer** container) {
  if (container == nullptr) return E_POINTER;
  *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ControlSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = area_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE ControlSite::GetWindowContext(IOleInPlaceFrame** frame,
                                                        IOleInPlaceUIWindow** document,
                                                        LPRECT position, LPRECT clip,
                                                        LPOLEINPLACEFRAMEINFO info) {
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
      info == nullptr) {
    return E_POINTER;
  }
  *frame = static_cast<IOleInPlaceFrame*>(this);
  *document = nullptr;
  *position = AreaRect(area_);
  *clip = *position;
  info->fMDIApp = FALSE;
  // The top-level window above the area, whereas GetWindow reports the area itself.
  info->hwndFrame = GetAncestor(area_, GA_ROOT);
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

// Grants whatever rectangle the control asks for by handing it back as both position and clip.
HRESULT STDMETHODCALLTYPE ControlSite::OnPosRectChange(LPCRECT position) {
  IOleInPlaceObject* in_place = nullptr;
  if (control_ != nullptr && position != nullptr &&
      SUCCEEDED(
          control_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&in_place)))) {
    in_place->SetObjectRects(position, position);
    in_place->Release();
  }
  return S_OK;
}

}  // namespace docsnap
