// The picture box window class: the picture kept as a device-independent bitmap and drawn with
// StretchDIBits.
#include "camsnap/win32/picture_box.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace camsnap::win32 {
namespace {

constexpr wchar_t kPictureClass[] = L"CamSnapPicture";

struct Picture {
  COLORREF empty_colour;
  BITMAPINFO info{};
  std::vector<std::uint8_t> rows;  // each padded to four bytes, top row first
};

Picture* Of(HWND box) {
  return reinterpret_cast<Picture*>(GetWindowLongPtrW(box, GWLP_USERDATA));
}

void Paint(HWND window, const Picture& picture) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window, &paint);
  RECT area;
  GetClientRect(window, &area);
  if (picture.rows.empty()) {
    const HBRUSH brush = CreateSolidBrush(picture.empty_colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  } else {
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, area.right, area.bottom, 0, 0, picture.info.bmiHeader.biWidth,
                  -picture.info.bmiHeader.biHeight, picture.rows.data(), &picture.info,
                  DIB_RGB_COLORS, SRCCOPY);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK PictureProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  Picture* picture = Of(window);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      if (picture == nullptr) break;
      Paint(window, *picture);
      return 0;
    case WM_NCDESTROY:
      delete picture;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterPictureClass(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSW box{};
    box.lpfnWndProc = PictureProcedure;
    box.hInstance = instance;
    box.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    box.lpszClassName = kPictureClass;
    return RegisterClassW(&box) != 0;
  }();
  (void)registered;
}

}  // namespace

HWND CreatePictureBox(HWND parent, COLORREF empty_colour, int x, int y, int width, int height) {
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE));
  RegisterPictureClass(instance);
  const HWND window =
      CreateWindowExW(0, kPictureClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width,
                      height, parent, nullptr, instance, nullptr);
  if (window != nullptr) {
    SetWindowLongPtrW(window, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(new Picture{empty_colour, {}, {}}));
  }
  return window;
}

void SetPicture(HWND box, const Bitmap& picture) {
  Picture* kept = Of(box);
  if (kept == nullptr) return;
  BITMAPINFOHEADER& header = kept->info.bmiHeader;
  header.biSize = sizeof header;
  header.biWidth = picture.width;
  header.biHeight = -picture.height;  // top row first
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  const std::size_t row = static_cast<std::size_t>(picture.width) * 3;
  const std::size_t stride = (row + 3) / 4 * 4;
  kept->rows.assign(stride * picture.height, 0);
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(&kept->rows[stride * y], picture.Pixel(0, y), row);
  }
  InvalidateRect(box, nullptr, FALSE);
}

}  // namespace camsnap::win32
