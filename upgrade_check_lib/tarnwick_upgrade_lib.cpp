// The two exports of TarnwickUpgradeLib.dll. Nothing may escape to the host but a result code.
#include "upgrade_check_lib/tarnwick_upgrade_lib.h"

#include <string>

#include "platform/codepage.h"
#include "platform/program_file.h"
#include "upgrade_check_lib/upgrade_check.h"

extern "C" int32_t __stdcall TarnwickUpgradeCheckA(const char* host, int32_t port) {
  try {
    const std::string host_text = host == nullptr ? std::string() : platform::AnsiToUtf8(host);
    return upgrade_check::CheckServer(platform::ProgramFolder(), host_text, port);
  } catch (...) {
    return upgrade_check::kCheckFailed;
  }
}

extern "C" int32_t __stdcall TarnwickUpgradeCheck() {
  try {
    return upgrade_check::CheckWithSettings(platform::ProgramFolder());
  } catch (...) {
    return upgrade_check::kCheckFailed;
  }
}
