// The class factory and the registration of our substitutes' in-process servers.
#include "sim/com_server/inproc_server.h"

#include <olectl.h>

#include <string>

namespace sim {
namespace {

// "CLSID\{...}", the key below HKEY_CLASSES_ROOT that names the class.
std::wstring ClassKey(REFCLSID class_id) {
  // A GUID in braces takes 38 characters and a terminator, so 40 are enough.
  wchar_t id[40];
  StringFromGUID2(class_id, id, 40);
  return std::wstring(L"CLSID\\") + id;
}

// The path of the DLL holding `address`.
std::wstring ModulePath(const void* address) {
  HMODULE module = nullptr;
  // Looks the module up by an address inside it and leaves its reference count alone, so there is
  // no handle to free.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return {};
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut off. The buffer then doubles, from
    // 260 to 520 and on, until the path fits with its terminator.
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

// Creates the key or opens the one that exists. A null `value` stops there and writes nothing into
// it; a null `name` sets the key's default value.
bool WriteKey(const std::wstring& key, const wchar_t* name, const std::wstring* value) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &handle, nullptr) != ERROR_SUCCESS)
    return false;
  // The size is in bytes and counts the terminator: "Apartment" is (9 + 1) * 2 = 20 bytes.
  const bool written =
      value == nullptr ||
      RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value->c_str()),
                     static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return written;
}

}  // namespace

// Hands out the pointer without AddRef, since the factory's count is fixed and its life is that of
// the module.
HRESULT STDMETHODCALLTYPE StaticClassFactory::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  *object = static_cast<IClassFactory*>(this);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE StaticClassFactory::CreateInstance(IUnknown* outer, REFIID iid,
                                                             void** object) {
  // Aggregation is refused before `create_` runs, so no object is made for an outer one.
  if (outer != nullptr) {
    if (object != nullptr) *object = nullptr;
    return CLASS_E_NOAGGREGATION;
  }
  return create_(iid, object);
}

// Locks and unlocks have to come in pairs: Locked() reports true for any count other than zero.
HRESULT STDMETHODCALLTYPE StaticClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++locks_;
  else
    --locks_;
  return S_OK;
}

HRESULT GetClassObject(StaticClassFactory& factory, REFCLSID wanted, REFCLSID class_id, REFIID iid,
                       void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The module serves one class. `*object` is already null here, so a refused caller is not left
  // with a stale pointer.
  if (wanted != class_id) return CLASS_E_CLASSNOTAVAILABLE;
  return factory.QueryInterface(iid, object);
}

HRESULT RegisterInprocServer(REFCLSID class_id, const void* address_in_module, bool control) {
  const std::wstring path = ModulePath(address_in_module);
  // An empty path means the module was not found or its name could not be read; nothing has been
  // written to the registry by then.
  if (path.empty()) return SELFREG_E_CLASS;
  const std::wstring key = ClassKey(class_id);
  const std::wstring apartment = L"Apartment";
  // The writes run in order and stop at the first failure. "Control" is a bare key whose presence
  // alone counts, hence the null value.
  const bool written = WriteKey(key + L"\\InprocServer32", nullptr, &path) &&
                       WriteKey(key + L"\\InprocServer32", L"ThreadingModel", &apartment) &&
                       (!control || WriteKey(key + L"\\Control", nullptr, nullptr));
  return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT UnregisterInprocServer(REFCLSID class_id) {
  const LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey(class_id).c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}

}  // namespace sim
