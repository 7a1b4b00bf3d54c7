// EnterComApartment over CoInitializeEx.
#include <windows.h>

#include "platform/com_apartment.h"
#include "platform/error_text.h"
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace platform {

bool EnterComApartment(std::error_code* reason) {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // RPC_E_CHANGED_MODE: the thread is in the multithreaded apartment, which stays as it is.
  // The system's texts cover HRESULTs as well as plain error codes.
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE ||
         Failed(reason, {static_cast<int>(result), std::system_category()});
}

}  // namespace platform
