// The picture box window class: the picture kept as a device-independent bitmap and drawn with
// StretchDIBits.
#include "camsnap/win32/picture_box.h"

#include <memory>
#include <string>

#include "image/dib.h"
#include "platform/win32/window_class.h"

namespace camsnap::win32 {
namespace {

using platform::win32::WindowObject;

constexpr wchar_t kPictureClass[] = L"CamSnapPicture";

struct Picture {
  COLORREF empty_colour;
  BITMAPINFO info{};
  std::string rows;  // each padded to four bytes, top row first
  // From here on the window frees the picture as it goes.
  bool owned_by_window = false;

  void Paint(HWND window) const {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    if (rows.empty()) {
      const HBRUSH brush = CreateSolidBrush(empty_colour);
      FillRect(dc, &area, brush);
      DeleteObject(brush);
    } else {
      SetStretchBltMode(dc, HALFTONE);
      SetBrushOrgEx(dc, 0, 0, nullptr);
      StretchDIBits(dc, 0, 0, area.right, area.bottom, 0, 0, info.bmiHeader.biWidth,
                    -info.bmiHeader.biHeight, rows.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
    EndPaint(window, &paint);
  }

  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
        Paint(window);
        return 0;
      case WM_NCDESTROY:
        if (owned_by_window) delete this;
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
};

}  // namespace

HWND CreatePictureBox(HWND parent, COLORREF empty_colour, int x, int y, int width, int height) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  platform::win32::RegisterChildWindowClass(instance, kPictureClass,
                                            platform::win32::WindowProcedure<&Picture::Handle>);
  auto picture = std::make_unique<Picture>(Picture{empty_colour, {}, {}});
  const HWND window =
      CreateWindowExW(0, kPictureClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width,
                      height, parent, nullptr, instance, picture.get());
  // A window that stands frees its picture as it goes; one that could not be made leaves it here.
  if (window != nullptr) picture.release()->owned_by_window = true;
  return window;
}

void SetPicture(HWND box, const image::RgbImage& picture) {
  Picture* kept = WindowObject<Picture>(box);
  if (kept == nullptr) return;
  BITMAPINFOHEADER& header = kept->info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = picture.width;
  header.biHeight = -picture.height;  // top row first
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  kept->rows = image::DibPixels(picture, image::RowOrder::TopDown);
  InvalidateRect(box, nullptr, FALSE);
}

}  // namespace camsnap::win32
