// The start of CamSnap with a given capture component: application title, the window, the
// message loop; always exit code 0.
#pragma once

#include <windows.h>

#include "camsnap/win32/main_window.h"

namespace camsnap::win32 {

int RunCamSnap(HINSTANCE instance, int show_command, const CaptureFactory& make_capture);

}  // namespace camsnap::win32
