// A minimal host program for TarnwickUpgradeLib.dll, as a real host uses it: LoadLibrary,
// GetProcAddress by name, one call. Usage: check_lib_host [--mta|--sta-after] DLL [HOST PORT].
// With HOST and PORT it calls TarnwickUpgradeCheckA, otherwise TarnwickUpgradeCheck; the result
// is its exit code. --mta enters COM's multithreaded apartment before the call and --sta-after
// expects none before it: either way the thread must be in that apartment (multithreaded,
// single-threaded) after the call, or the host exits 101.
#include <windows.h>
// After windows.h, which it needs (its lean form leaves COM out).
#include <objbase.h>

#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/console_text.h"
#include "platform/win32/wide_text.h"
#include "upgrade_check_lib/tarnwick_upgrade_lib.h"

namespace {

using platform::win32::Wide;

constexpr int kUsageError = 100;
constexpr int kWrongApartment = 101;

APTTYPE Apartment() {
  APTTYPE type = APTTYPE_CURRENT;
  APTTYPEQUALIFIER qualifier = APTTYPEQUALIFIER_NONE;
  return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? type : APTTYPE_CURRENT;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
  const bool mta = args.size() > 1 && args[1] == "--mta";
  const bool sta_after = args.size() > 1 && args[1] == "--sta-after";
  if (mta || sta_after) args.erase(args.begin() + 1);
  if (mta) CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (args.size() != 2 && args.size() != 4) {
    std::fprintf(stderr, "usage: check_lib_host [--mta|--sta-after] DLL [HOST PORT]\n");
    return kUsageError;
  }
  HMODULE library = LoadLibraryW(Wide(args[1]).c_str());
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", args[1].c_str());
    return kUsageError;
  }
  int32_t result = 0;
  if (args.size() == 4) {
    const auto check = reinterpret_cast<TarnwickUpgradeCheckAProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "TarnwickUpgradeCheckA")));
    if (check == nullptr) return kUsageError;
    result = check(platform::Utf8ToAnsi(args[2]).c_str(), std::stoi(args[3]));
  } else {
    const auto check = reinterpret_cast<TarnwickUpgradeCheckProc>(
        reinterpret_cast<void*>(GetProcAddress(library, "TarnwickUpgradeCheck")));
    if (check == nullptr) return kUsageError;
    result = check();
  }
  std::printf("%d\n", result);
  FreeLibrary(library);
  const APTTYPE expected = mta ? APTTYPE_MTA : APTTYPE_STA;
  if ((mta || sta_after) && Apartment() != expected && Apartment() != APTTYPE_MAINSTA) {
    std::fprintf(stderr, "the calling thread is not in the %s apartment after the call\n",
                 mta ? "multithreaded" : "single-threaded");
    return kWrongApartment;
  }
  return result;
}
