// CamSnap.exe: takes a staff portrait from the webcam through Video for Windows and hands it back
// in c:\mypictemp.bmp.
#include <windows.h>

#include <memory>

#include "camsnap/win32/avicap_capture.h"
#include "camsnap/win32/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  return camsnap::win32::RunCamSnap(instance, show_command, [](HWND vcap) {
    return std::make_unique<camsnap::win32::TVideoCap>(vcap);
  });
}
