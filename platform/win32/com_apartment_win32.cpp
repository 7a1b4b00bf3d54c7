// ComApartment and EnterComApartment over CoInitializeEx and OleInitialize.
#include <windows.h>

#include "platform/com_apartment.h"
#include "platform/error_text.h"
// After windows.h, which they need (its lean form leaves COM and OLE out).
#include <objbase.h>
#include <ole2.h>

namespace platform {
namespace {

// The system's texts cover HRESULTs as well as plain error codes.
std::error_code ResultCode(HRESULT result) {
  return {static_cast<int>(result), std::system_category()};
}

// RPC_E_CHANGED_MODE: the thread is in the multithreaded apartment, which stays as it is.
bool Joined(HRESULT result) {
  return SUCCEEDED(result) || result == RPC_E_CHANGED_MODE;
}

}  // namespace

ComApartment::ComApartment(ComUse use) : use_(use) {
  const HRESULT result = use == ComUse::kEmbedding
                             ? OleInitialize(nullptr)
                             : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  entered_ = SUCCEEDED(result);
  // OLE refuses a thread of the multithreaded apartment (RPC_E_CHANGED_MODE): it cannot embed.
  if (!entered_ && (use == ComUse::kEmbedding || !Joined(result))) reason_ = ResultCode(result);
}

ComApartment::~ComApartment() {
  if (!entered_) return;
  if (use_ == ComUse::kEmbedding) {
    OleUninitialize();
  } else {
    CoUninitialize();
  }
}

bool EnterComApartment(std::error_code* reason) {
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return Joined(result) || Failed(reason, ResultCode(result));
}

}  // namespace platform
