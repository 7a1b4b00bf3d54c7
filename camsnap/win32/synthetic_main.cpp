// CamSnapSynthetic.exe: CamSnap's window over the synthetic capture source, for tests. Its one
// optional argument is the frame size, as "640x480" (320 x 240 without it).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cwchar>
#include <memory>

#include "camsnap/win32/program.h"
#include "camsnap/win32/synthetic_capture.h"

namespace {

// The frame size of the command line's first argument, 320 x 240 without a usable one.
camsnap::Size FrameSize() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  int width = 0;
  int height = 0;
  const bool given = arguments != nullptr && count > 1 &&
                     std::swscanf(arguments[1], L"%dx%d", &width, &height) == 2;
  LocalFree(arguments);
  if (!given || width <= 0 || height <= 0 || width > 4096 || height > 4096) {
    return camsnap::kPreviewSize;
  }
  return {width, height};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  const camsnap::Size frame = FrameSize();
  return camsnap::win32::RunCamSnap(instance, show_command, [frame](HWND vcap) {
    return std::make_unique<camsnap::win32::SyntheticCapture>(vcap, frame);
  });
}
