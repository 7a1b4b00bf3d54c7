// advGridImage: the strip of captured pictures, a grid of two rows (thumbnail over file name), one
// column per picture and an empty last one, scrolled sideways; thumbnails arrive from a worker.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docsnap/thumbnail_loader.h"

namespace docsnap {

// The strip's window class, by which tests find it.
inline constexpr wchar_t kPictureStripClass[] = L"TAdvStringGrid";
// Row heights: the picture cell, then the name.
inline constexpr int kNameRowHeight = 16;

class PictureStrip {
 public:
  // `selected` runs when a cell is clicked (either button), `menu` after a right click with the
  // point in screen coordinates.
  PictureStrip(HWND parent, HINSTANCE instance, int x, int y, int width, int height, HFONT font,
               std::function<void(int column)> selected, std::function<void(POINT)> menu);
  ~PictureStrip();
  PictureStrip(const PictureStrip&) = delete;
  PictureStrip& operator=(const PictureStrip&) = delete;

  HWND handle() const { return window_; }
  // One column per name (files of `folder`) and an empty one; the thumbnails follow as they are
  // decoded. The window's text becomes the names, one per line, as a list would read out.
  void Show(const std::string& folder, const std::vector<std::string>& names);

 private:
  struct Column {
    std::wstring name;
    HBITMAP thumbnail = nullptr;
    SIZE size{};
  };
  struct Arrival;

  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void Scroll(int request, int track_position);
  void UpdateScrollBar();
  void Receive(Arrival* arrival);
  int ColumnAt(int x) const;
  void FreeThumbnails();

  HWND window_ = nullptr;
  HWND hints_ = nullptr;
  HFONT font_;
  std::function<void(int)> selected_;
  std::function<void(POINT)> menu_;
  std::vector<Column> columns_;
  int selected_column_ = 0;
  int scroll_ = 0;  // pixels scrolled to the left
  std::uint64_t batch_ = 0;
  std::unique_ptr<ThumbnailLoader> loader_;
};

}  // namespace docsnap
