// DocSnap.exe: the document-camera program, one window over the camera's control.
#include <windows.h>

#include <exception>
#include <string>

#include "docsnap/docsnap_texts.h"
#include "docsnap/win32/docsnap_window.h"
#include "platform/com_apartment.h"
#include "platform/program_file.h"
#include "platform/win32/wide_text.h"

namespace {

int Run(HINSTANCE instance, int show_command) {
  // The camera control is activated in place, which takes OLE on this thread.
  platform::ComApartment ole(platform::ComUse::kEmbedding);
  docsnap::TfrmDocSnap frmDocSnap(instance, platform::ProgramFolder());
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
