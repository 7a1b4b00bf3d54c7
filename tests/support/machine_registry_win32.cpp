// Registry values below HKEY_LOCAL_MACHINE for the Windows tests.
#include <windows.h>

#include "tests/support/machine_registry.h"

namespace test_support {
namespace {

bool SetMachineValue(const std::wstring& key_name, const std::wstring& name, DWORD type,
                     const void* data, DWORD size) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_name.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const bool written = RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data),
                                      size) == ERROR_SUCCESS;
  RegCloseKey(key);
  return written;
}

}  // namespace

std::wstring ServiceParametersKey(const std::wstring& service) {
  return L"SYSTEM\\CurrentControlSet\\Services\\" + service + L"\\Parameters";
}

bool SetMachineText(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
  return SetMachineValue(key, name, REG_SZ, text.c_str(),
                         static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool SetMachineNumber(const std::wstring& key, const std::wstring& name, unsigned long value) {
  const DWORD number = value;
  return SetMachineValue(key, name, REG_DWORD, &number, sizeof number);
}

void RemoveMachineKey(const std::wstring& key) {
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace test_support
