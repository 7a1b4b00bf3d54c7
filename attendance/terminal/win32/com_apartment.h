// COM on the calling thread for the life of one object: the caller's side of using the SDK.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace attendance {

// Enters a single-threaded apartment on the constructing thread, as an ActiveX control expects,
// and leaves it on destruction. COM objects (ComTerminal) must be created, used and released on
// that thread while the apartment lives, so declare it before them. A thread already in the
// multithreaded apartment stays there (RPC_E_CHANGED_MODE): COM is usable, nothing is left.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // True when COM can be used on this thread.
  bool Usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  HRESULT Result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace attendance
