// The window's side of taking a portrait: messages, the cut frame, the preview, the save dialog.
#pragma once

#include <optional>
#include <string>

#include "camsnap/cut_geometry.h"
#include "image/rgb_image.h"

namespace camsnap {

// The file and the filter the user chose in the save dialog.
struct SaveChoice {
  std::string path;     // UTF-8
  bool bitmap = false;  // "Bitmaps (*.bmp)" rather than JPEG
};

class PortraitView {
 public:
  virtual ~PortraitView() = default;

  // A modal box with the text, the caption, no icon and only an OK button.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  // pnlCapPicSource's place and size on the 320 x 240 picture.
  virtual Rect CutFrame() const = 0;
  virtual void MoveCutFrame(Rect frame) = 0;
  // Lets the system drag the cut frame as if by its title bar; returns when the user lets go.
  virtual void DragCutFrame() = 0;
  // Shows the cut portrait in the preview image.
  virtual void ShowPortrait(const image::RgbImage& portrait) = 0;
  // savePicDlg; none when the user cancels.
  virtual std::optional<SaveChoice> AskSaveFile() = 0;
  // Closes the window, which ends the program.
  virtual void Close() = 0;
};

}  // namespace camsnap
