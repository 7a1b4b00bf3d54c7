// The picture strip drawn by hand on plain Win32: cells, scroll bar, selection, hint and arrivals.
#include "docsnap/win32/picture_strip.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "docsnap/docsnap_texts.h"
#include "docsnap/thumbnail.h"
#include "image/dib.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_class.h"

namespace docsnap {
namespace {

using platform::win32::Wide;

// A decoded thumbnail handed from the worker to the window's thread.
constexpr UINT kThumbnailArrived = WM_APP + 20;

// Draws the strip of captured pictures as one hand-painted child window and feeds it thumbnails
// decoded by a loader. Show sets one column per name plus an empty one, starts a batch and
// repaints; the loader's callback posts each decoded picture to the window, where Receive turns it
// into a bitmap for its column, provided the batch is still current. Paint and ColumnAt both
// depend on scroll_, the shared pixel offset that UpdateScrollBar keeps in range. Mouse clicks set
// the selected column and are reported to the owner through the two callbacks.
HBITMAP BitmapOf(const image::RgbImage& picture) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  // A negative height makes the section top-down, matching the row order asked of DibPixels; a
  // positive one would turn the picture upside down.
  info.bmiHeader.biHeight = -picture.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // Receive then stores a null bitmap, which Paint leaves out, so the column shows its name alone.
  if (bitmap == nullptr) return nullptr;
  // A 24-bit section's rows are padded to four bytes, as DibPixels gives them.
  const std::string rows = image::DibPixels(picture, image::RowOrder::TopDown);
  // The sizes agree because both sides pad rows alike: 5 pixels take 15 bytes and are stored in
  // 16.
  std::memcpy(bits, rows.data(), rows.size());
  return bitmap;
}

}  // namespace

// Travels as a raw pointer in a posted message's lParam, so ownership moves with it: the callback
// creates it, Receive takes it over. `batch` names the Load call it answers, and `column` is the
// index in that call's paths.
struct PictureStrip::Arrival {
  std::uint64_t batch;
  int column;
  image::RgbImage thumbnail;
};

PictureStrip::PictureStrip(HWND parent, HINSTANCE instance, int x, int y, int width, int height,
                           HFONT font, std::function<void(int)> selected,
                           std::function<void(POINT)> menu)
    : font_(font), selected_(std::move(selected)), menu_(std::move(menu)) {
  WNDCLASSW window_class{};
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = platform::win32::WindowProcedure<&PictureStrip::Handle>;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kPictureStripClass;
  platform::win32::RegisterWindowClass(window_class);
  window_ =
      CreateWindowExW(WS_EX_CLIENTEDGE, kPictureStripClass, L"", WS_CHILD | WS_VISIBLE | WS_HSCROLL,
                      x, y, width, height, parent, nullptr, instance, this);
  // The tooltip is owned by window_, so it is destroyed with it and the destructor does not
  // mention it.
  hints_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                           nullptr, instance, nullptr);
  std::wstring hint = Wide(texts::kStripHint);
  TOOLINFOW tool{};
  // The size without the structure's last field, which older common controls also accept; they
  // refuse the full one.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The whole strip is one tool, named by its window handle in uId, and the tooltip watches the
  // mouse itself by subclassing that window.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = parent;
  tool.uId = reinterpret_cast<UINT_PTR>(window_);
  tool.lpszText = hint.data();
  SendMessageW(hints_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  // Each thumbnail is posted to the window's thread; the window may be gone by then.
  loader_ = std::make_unique<ThumbnailLoader>(
      [window = window_](std::uint64_t batch, int column, image::RgbImage thumbnail) {
        auto* arrival = new Arrival{batch, column, std::move(thumbnail)};
        if (!PostMessageW(window, kThumbnailArrived, 0, reinterpret_cast<LPARAM>(arrival))) {
          delete arrival;
        }
      });
  // Comes after loader_ is made, since Show calls it. From here on columns_ holds at least the
  // empty column.
  Show({}, {});
}

PictureStrip::~PictureStrip() {
  loader_.reset();  // no more arrivals after this
  MSG pending;
  // Arrivals still in the queue hold memory that Receive would have freed, so they are taken out
  // before the window goes.
  while (PeekMessageW(&pending, window_, kThumbnailArrived, kThumbnailArrived, PM_REMOVE)) {
    delete reinterpret_cast<Arrival*>(pending.lParam);
  }
  FreeThumbnails();
  DestroyWindow(window_);
}

// Leaves the deleted handles in columns_; the caller must replace or drop the columns straight
// afterwards, as Show and the destructor do.
void PictureStrip::FreeThumbnails() {
  for (Column& column : columns_) {
    if (column.thumbnail != nullptr) DeleteObject(column.thumbnail);
  }
}

void PictureStrip::Show(const std::string& folder, const std::vector<std::string>& names) {
  FreeThumbnails();
  // Three names give four columns, the last of them without name or picture.
  columns_.assign(names.size() + 1, Column{});
  std::vector<std::string> paths;
  std::wstring listing;
  for (std::size_t i = 0; i < names.size(); ++i) {
    columns_[i].name = Wide(names[i]);
    // Joined without a separator, so `folder` has to end with one.
    paths.push_back(folder + names[i]);
    listing += columns_[i].name + L"\r\n";
  }
  SetWindowTextW(window_, listing.c_str());
  // Thumbnails may be posted before Load returns, but they are handled on this thread, by which
  // time batch_ holds the new number. Arrivals of an earlier batch then no longer match.
  batch_ = loader_->Load(paths);
  UpdateScrollBar();
  // Erases as well: Paint fills the columns alone, and a shorter list would leave old pictures to
  // their right.
  InvalidateRect(window_, nullptr, TRUE);
}

void PictureStrip::Receive(Arrival* arrival) {
  const std::unique_ptr<Arrival> owned(arrival);
  // Drops a thumbnail of a replaced list, whose column may now belong to another picture, and one
  // of zero width, which has nothing to draw. `owned` frees the arrival on this path too.
  if (arrival->batch != batch_ || arrival->column >= static_cast<int>(columns_.size()) ||
      arrival->thumbnail.width == 0) {
    return;
  }
  Column& column = columns_[arrival->column];
  column.thumbnail = BitmapOf(arrival->thumbnail);
  column.size = {arrival->thumbnail.width, arrival->thumbnail.height};
  RECT cell{arrival->column * kCellWidth - scroll_, 0, (arrival->column + 1) * kCellWidth - scroll_,
            kCellHeight};
  // No erasing needed, as Paint fills the cell before drawing on it.
  InvalidateRect(window_, &cell, FALSE);
}

void PictureStrip::UpdateScrollBar() {
  RECT client;
  GetClientRect(window_, &client);
  const int total = static_cast<int>(columns_.size()) * kCellWidth;
  // Pulls the offset back when the list has shrunk or the window has grown. With 1000 pixels of
  // columns in a client width of 786, the limit is 214; if the columns fit, it is 0.
  scroll_ = std::clamp(scroll_, 0, std::max(0, total - static_cast<int>(client.right)));
  SCROLLINFO info{sizeof info,
                  SIF_ALL | SIF_DISABLENOSCROLL,
                  0,
                  total - 1,
                  static_cast<UINT>(client.right),
                  scroll_,
                  0};
  SetScrollInfo(window_, SB_HORZ, &info, TRUE);
}

// Arrow clicks move by one column, clicks beside the thumb by a window's width, dragging to the
// given position. Other requests, such as the end of scrolling, change nothing.
void PictureStrip::Scroll(int request, int track_position) {
  RECT client;
  GetClientRect(window_, &client);
  int position = scroll_;
  switch (request) {
    case SB_LINELEFT:
      position -= kCellWidth;
      break;
    case SB_LINERIGHT:
      position += kCellWidth;
      break;
    case SB_PAGELEFT:
      position -= client.right;
      break;
    case SB_PAGERIGHT:
      position += client.right;
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
      position = track_position;
      break;
    default:
      return;
  }
  const int total = static_cast<int>(columns_.size()) * kCellWidth;
  position = std::clamp(position, 0, std::max(0, total - static_cast<int>(client.right)));
  if (position == scroll_) return;
  scroll_ = position;
  // Windows does not move the thumb by itself; it goes back after a drag unless the new position
  // is set.
  UpdateScrollBar();
  InvalidateRect(window_, nullptr, TRUE);
}

// With cells 100 pixels wide and scroll_ at 250, a click at x 60 gives 310 / 100, column 3. A
// click to the right of the columns counts as the last, empty one.
int PictureStrip::ColumnAt(int x) const {
  const int column = (x + scroll_) / kCellWidth;
  return std::min(column, static_cast<int>(columns_.size()) - 1);
}

void PictureStrip::Paint() {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window_, &paint);
  RECT client;
  GetClientRect(window_, &client);
  const HDC memory = CreateCompatibleDC(dc);
  const HPEN line = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
  const HGDIOBJ old_pen = SelectObject(dc, line);
  const HGDIOBJ old_font = SelectObject(dc, font_);
  SetBkMode(dc, TRANSPARENT);
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    const int left = c * kCellWidth - scroll_;
    // Skips columns wholly outside the view; those cut by an edge are drawn and clipped.
    if (left >= client.right || left + kCellWidth <= 0) continue;
    RECT picture{left, 0, left + kCellWidth, kCellHeight};
    RECT name{left, kCellHeight, left + kCellWidth, kCellHeight + kNameRowHeight};
    const bool selected = c == selected_column_;
    FillRect(dc, &picture, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    FillRect(dc, &name, GetSysColorBrush(COLOR_WINDOW));
    const Column& column = columns_[c];
    if (column.thumbnail != nullptr) {
      // Centred both ways, inside a one-pixel margin.
      const HGDIOBJ old_bitmap = SelectObject(memory, column.thumbnail);
      BitBlt(dc, left + (kCellWidth - column.size.cx) / 2, (kCellHeight - column.size.cy) / 2,
             column.size.cx, column.size.cy, memory, 0, 0, SRCCOPY);
      // A bitmap can be selected into one device context at a time and cannot be deleted while it
      // is, so it is released at once.
      SelectObject(memory, old_bitmap);
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // DT_NOPREFIX shows an ampersand in a file name as it is instead of underlining the next
    // letter.
    DrawTextW(dc, column.name.c_str(), static_cast<int>(column.name.size()), &name,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
    // Horizontal lines only, as the grid draws them.
    MoveToEx(dc, left, kCellHeight, nullptr);
    // Drawn last, because the line lies on the name row's top pixel row and the fill would cover
    // it.
    LineTo(dc, left + kCellWidth, kCellHeight);
  }
  SelectObject(dc, old_font);
  // The pen must be out of the device context before it can be deleted.
  SelectObject(dc, old_pen);
  DeleteObject(line);
  DeleteDC(memory);
  EndPaint(window_, &paint);
}

LRESULT PictureStrip::Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCREATE:
      // Needed this early because WM_SIZE can arrive before CreateWindowExW returns, and
      // UpdateScrollBar uses window_.
      window_ = window;
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SIZE:
      UpdateScrollBar();
      return 0;
    case WM_HSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      // The thumb position in wParam has 16 bits, too few beyond 65535 pixels of columns;
      // SIF_TRACKPOS reads the full value.
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(window_, SB_HORZ, &info);
      Scroll(LOWORD(wparam), info.nTrackPos);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      SetFocus(window_);
      // Happens on pressing, for the right button too, so the column is selected and reported
      // before the menu opens on release and its items refer to the clicked picture. The empty
      // last column is reported like the others.
      selected_column_ = ColumnAt(static_cast<short>(LOWORD(lparam)));
      InvalidateRect(window_, nullptr, FALSE);
      selected_(selected_column_);
      return 0;
    }
    case WM_RBUTTONUP: {
      POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      ClientToScreen(window_, &point);
      menu_(point);
      return 0;
    }
    case kThumbnailArrived:
      // Receive owns the pointer from here, whether it uses the thumbnail or not.
      Receive(reinterpret_cast<Arrival*>(lparam));
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace docsnap
