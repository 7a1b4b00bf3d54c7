// The main of the Windows test binaries that need programs of the native build: each says what it
// needs, and the binary is skipped (exit code 77) without it.
#pragma once

namespace test_support {

struct WineTestNeeds {
  // Below HRM_NATIVE_BUILD, e.g. "dataserver/dataserver".
  const char* native_program;
  // How the skip names it, e.g. "the dataserver".
  const char* described_as;
  // Ignore Ctrl+C: one meant for a console program the tests run may reach this process too under
  // Wine, whose default handler would end it from another thread in the middle of a wait.
  bool ignore_console_break = false;
};

// Defined by each binary that links wine_test_main.
extern const WineTestNeeds kWineTestNeeds;

}  // namespace test_support
