// RunCamSnap: the window over the program folder, then messages until it closes.
#include "camsnap/win32/program.h"

#include <commctrl.h>

#include <exception>
#include <string>

#include "camsnap/camsnap_texts.h"
#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

namespace camsnap::win32 {

// Runs the program from the common controls' setup to the end of the message loop. The window
// lives inside the try block, so an exception raised while it is made or run destroys what was
// built before its text is shown in a box without an owner.
int RunCamSnap(HINSTANCE instance, int show_command, const CaptureFactory& make_capture) {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  try {
    MainWindow frmMain(instance, make_capture, platform::ProgramFolder());
    frmMain.Show(show_command);
    MSG message;
    // WM_QUIT gives 0 and an error -1; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, platform::win32::Wide(e.what()).c_str(),
                platform::win32::Wide(texts::kTitle).c_str(), MB_OK);
  }
  return 0;
}

}  // namespace camsnap::win32
