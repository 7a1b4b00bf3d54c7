// EnterComApartment over CoInitializeEx.
#include <windows.h>

#include "platform/com_apartment.h"
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace platform {

bool EnterComApartment() {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE: the thread is in the multithreaded apartment, which stays as it is.
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

}  // namespace platform
