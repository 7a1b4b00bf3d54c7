// DocSnap.exe: the document-camera program, one window over the camera's control.
#include <windows.h>
// After windows.h, which it needs (its lean form leaves OLE out).
#include <ole2.h>

#include <exception>
#include <string>

#include "docsnap/docsnap_texts.h"
#include "docsnap/win32/docsnap_window.h"
#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

namespace {

// OLE on this thread for the life of the program: the camera control is activated in place.
class OleSession {
 public:
  OleSession() : result_(OleInitialize(nullptr)) {}
  ~OleSession() {
    if (SUCCEEDED(result_)) OleUninitialize();
  }
  OleSession(const OleSession&) = delete;
  OleSession& operator=(const OleSession&) = delete;

 private:
  HRESULT result_;
};

int Run(HINSTANCE instance, int show_command) {
  OleSession ole;
  docsnap::DocSnapWindow frmDocSnap(instance, platform::ProgramFolder());
  frmDocSnap.Show(show_command);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  try {
    return Run(instance, show_command);
  } catch (const std::exception& e) {
    MessageBoxW(nullptr, platform::win32::Wide(e.what()).c_str(),
                platform::win32::Wide(docsnap::texts::kMessageCaption).c_str(),
                MB_OK | MB_ICONERROR);
    return 1;
  }
}
