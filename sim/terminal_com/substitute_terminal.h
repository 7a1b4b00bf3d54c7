// The substitute of the terminal SDK's control: its interface table over a folder of terminal
// files, for tests of the real COM path.
#pragma once

#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

namespace sim {

// The environment variable naming the folder of terminal files (UTF-16 path), read when a control
// is created. A process that inherits no environment from its test (a service) finds the folder
// in the string value kTerminalFolderValue of kTerminalFolderKey (HKEY_LOCAL_MACHINE) instead.
// Neither naming a folder makes the creation fail with E_FAIL.
inline constexpr wchar_t kTerminalFolderVariable[] = L"HRM_TERMINAL_FOLDER";
inline constexpr wchar_t kTerminalFolderKey[] = L"SOFTWARE\\HRM\\TerminalSdkSubstitute";
inline constexpr wchar_t kTerminalFolderValue[] = L"folder";
// The environment variable naming a file (UTF-16 path) to which a control created while it is set
// appends each call it receives at its table, a line each in the form "ReadStatus(5, 6)": the
// call's name and its input arguments, strings quoted, booleans as true or false.
inline constexpr wchar_t kCallLogVariable[] = L"HRM_SDK_CALL_LOG";

// A new control, answering `iid` (IUnknown, IDispatch or the SDK's interface) with its table:
// the terminal operations at their slots over sim::TerminalFolder, E_NOTIMPL in every other slot.
// A failure of a terminal file or a configured failing call becomes E_FAIL with its text as the
// thread's error information.
HRESULT CreateSubstituteTerminal(REFIID iid, void** object);

// Controls created and not yet released, for DllCanUnloadNow.
long LiveSubstituteTerminals();

}  // namespace sim
