// The in-process server of the substitute control: its entries over the shared class factory and
// registration under the SDK's class id.
#include <windows.h>

#include "attendance/terminal/win32/terminal_sdk.h"
#include "sim/com_server/inproc_server.h"
#include "sim/terminal_com/substitute_terminal.h"

namespace {

sim::StaticClassFactory factory(sim::CreateSubstituteTerminal);

}  // namespace

STDAPI DllGetClassObject(REFCLSID class_id, REFIID iid, void** object) {
  return sim::GetClassObject(factory, class_id, attendance::kTerminalSdkClassId, iid, object);
}

STDAPI DllCanUnloadNow() {
  return sim::LiveSubstituteTerminals() == 0 && !factory.Locked() ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  return sim::RegisterInprocServer(attendance::kTerminalSdkClassId, &factory, false);
}

STDAPI DllUnregisterServer() {
  return sim::UnregisterInprocServer(attendance::kTerminalSdkClassId);
}
