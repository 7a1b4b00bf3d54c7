// Values below HKEY_LOCAL_MACHINE as an administrator sets them, for the Windows tests: a
// service's settings in its Parameters key, a substitute's folder.
#pragma once

#include <string>

namespace test_support {

// HKEY_LOCAL_MACHINE's key of a service's own settings.
std::wstring ServiceParametersKey(const std::wstring& service);

// Each creates the key if need be; false when it or the value could not be written.
bool SetMachineText(const std::wstring& key, const std::wstring& name, const std::wstring& text);
bool SetMachineNumber(const std::wstring& key, const std::wstring& name, unsigned long value);

// The key and everything below it; nothing when it is not there.
void RemoveMachineKey(const std::wstring& key);

}  // namespace test_support
