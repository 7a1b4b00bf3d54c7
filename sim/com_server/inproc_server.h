// What every in-process COM server of our substitutes needs: one class factory for one class, and
// its registration under HKEY_CLASSES_ROOT so that regsvr32 puts it where the real control would
// be.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

#include <atomic>

namespace sim {

// Makes a new object answering `iid`.
using CreateObject = HRESULT (*)(REFIID iid, void** object);

// The factory of one class for the life of the module; counting its references would change
// nothing. It counts the server locks DllCanUnloadNow asks about.
class StaticClassFactory final : public IClassFactory {
 public:
  explicit constexpr StaticClassFactory(CreateObject create) : create_(create) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

  bool Locked() const { return locks_ != 0; }

 private:
  CreateObject create_;
  std::atomic<long> locks_{0};
};

// DllGetClassObject for a server of the one class `class_id`.
HRESULT GetClassObject(StaticClassFactory& factory, REFCLSID wanted, REFCLSID class_id, REFIID iid,
                       void** object);

// "CLSID\{...}\InprocServer32" naming the DLL that holds `address_in_module`, apartment-threaded
// as ActiveX controls are; `control` adds the "Control" key that marks an ActiveX control.
HRESULT RegisterInprocServer(REFCLSID class_id, const void* address_in_module, bool control);
// Removes the class's key and all below it; a key already gone is no failure.
HRESULT UnregisterInprocServer(REFCLSID class_id);

}  // namespace sim
