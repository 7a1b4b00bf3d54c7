// The one main of the Windows test binaries that need the native build (see wine_test_main.h).
#include "tests/support/wine_test_main.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/support/wine_native_server.h"

int main(int argc, char** argv) {
  const test_support::WineTestNeeds& needs = test_support::kWineTestNeeds;
  if (!test_support::NativeProgram(needs.native_program)) {
    std::printf("skipped: HRM_NATIVE_BUILD does not name a native build with %s\n",
                needs.described_as);
    return 77;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);  // nothing lost if Wine ends us abruptly
  if (needs.ignore_console_break) SetConsoleCtrlHandler(nullptr, TRUE);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
