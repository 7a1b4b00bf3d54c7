// The substitute document-camera control: an ActiveX control that answers the camera's dispatch
// identifiers, draws a moving picture in place, writes and joins real JPEG files.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace sim {

// The INI file beside the control that describes its devices and faults (camera_setup.h); the
// control offers one working camera when it is missing.
inline constexpr wchar_t kCameraSetupFile[] = L"DocCamera.ini";

// A new control answering `iid`: IUnknown, IDispatch, the camera's dispatch interface,
// IOleObject, IOleWindow or IOleInPlaceObject. An unusable INI file fails the creation with E_FAIL
// and its reason as the thread's error information.
HRESULT CreateSubstituteCamera(REFIID iid, void** object);

// Controls created and not yet released, for DllCanUnloadNow.
long LiveSubstituteCameras();

}  // namespace sim
