// TarnwickUpgradeLib.dll's exports, as a host program declares them: plain C, stdcall, called
// on the host's own thread, which each call blocks until the check has finished.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Checks the server at `host` (ANSI, zero-terminated; null for none) and `port` against the
// files of the host program's folder: the number of differing files, or -1 when the check failed.
int32_t __stdcall TarnwickUpgradeCheckA(const char* host, int32_t port);
// The same for ServerHost and ServerPort of TarnwickUpgrade.ini in the host program's folder;
// -2 when that file does not exist.
int32_t __stdcall TarnwickUpgradeCheck(void);

typedef int32_t(__stdcall* TarnwickUpgradeCheckAProc)(const char* host, int32_t port);
typedef int32_t(__stdcall* TarnwickUpgradeCheckProc)(void);

#ifdef __cplusplus
}
#endif
