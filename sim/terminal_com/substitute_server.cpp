// The in-process server of the substitute control: class factory, unloading and its registration
// under the SDK's class id, so that regsvr32 puts it where the real control would be.
#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>
#include <olectl.h>

#include <atomic>
#include <string>

#include "attendance/terminal/win32/terminal_sdk.h"
#include "sim/terminal_com/substitute_terminal.h"

namespace sim {
namespace {

std::atomic<long> server_locks{0};

class SubstituteFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // One factory for the life of the module: counting its references would change nothing.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer != nullptr) {
      if (object != nullptr) *object = nullptr;
      return CLASS_E_NOAGGREGATION;
    }
    return CreateSubstituteTerminal(iid, object);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock)
      ++server_locks;
    else
      --server_locks;
    return S_OK;
  }
};

SubstituteFactory factory;

// "CLSID\{00853A19-...}", the key below HKEY_CLASSES_ROOT that names the control.
std::wstring ClassKey() {
  wchar_t id[40];
  StringFromGUID2(attendance::kTerminalSdkClassId, id, 40);
  return std::wstring(L"CLSID\\") + id;
}

// This DLL's own path, as the server registration names it.
std::wstring ModulePath() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&factory), &module))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& value) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace
}  // namespace sim

STDAPI DllGetClassObject(REFCLSID class_id, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (class_id != attendance::kTerminalSdkClassId) return CLASS_E_CLASSNOTAVAILABLE;
  return sim::factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
  return sim::LiveSubstituteTerminals() == 0 && sim::server_locks == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
  const std::wstring path = sim::ModulePath();
  if (path.empty()) return SELFREG_E_CLASS;
  HKEY server = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, (sim::ClassKey() + L"\\InprocServer32").c_str(), 0,
                      nullptr, 0, KEY_SET_VALUE, nullptr, &server, nullptr) != ERROR_SUCCESS)
    return SELFREG_E_CLASS;
  // Apartment: one control serves one thread, as the SDK's does.
  const bool written = sim::SetText(server, nullptr, path) == ERROR_SUCCESS &&
                       sim::SetText(server, L"ThreadingModel", L"Apartment") == ERROR_SUCCESS;
  RegCloseKey(server);
  return written ? S_OK : SELFREG_E_CLASS;
}

STDAPI DllUnregisterServer() {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, sim::ClassKey().c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
