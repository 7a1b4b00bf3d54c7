// The in-process server of the substitute camera control, registered under the camera's class id.
#include <windows.h>

#include "docsnap/win32/cam_ocx.h"
#include "sim/com_server/inproc_server.h"
#include "sim/doc_camera/substitute_camera.h"

namespace {

sim::StaticClassFactory factory(sim::CreateSubstituteCamera);

}  // namespace

STDAPI DllGetClassObject(REFCLSID class_id, REFIID iid, void** object) {
  return sim::GetClassObject(factory, class_id, docsnap::kCamOcxClassId, iid, object);
}

STDAPI DllCanUnloadNow() {
  return sim::LiveSubstituteCameras() == 0 && !factory.Locked() ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  return sim::RegisterInprocServer(docsnap::kCamOcxClassId, &factory, true);
}

STDAPI DllUnregisterServer() {
  return sim::UnregisterInprocServer(docsnap::kCamOcxClassId);
}
