// The webcam window's logic: the camera started with the window, the grab and cut, the drag of the
// cut frame, saving the portrait and handing it back.
#pragma once

#include <optional>
#include <string>

#include "camsnap/portrait_view.h"
#include "camsnap/video_capture.h"
#include "image/rgb_image.h"

namespace camsnap {

// Everything on the window's thread.
class PortraitPresenter {
 public:
  // `program_folder` ends in the path separator and receives "Capture.bmp"; `return_file` is
  // where the confirmed portrait goes ("c:\mypictemp.bmp").
  PortraitPresenter(VideoCapture& capture, PortraitView& view, std::string program_folder,
                    std::string return_file);

  // Deletes a return file left from before (a failure is reported), then opens driver 0 with its
  // live picture; a camera that cannot be opened is reported and the window stays without video.
  void Start();
  void ChooseVideoFormat();
  void ChooseVideoSource();
  // Grabs a frame to Capture.bmp, reads it back and shows the portrait under the cut frame.
  void TakePicture();
  // The system's drag of the cut frame, then the frame kept on the 320 x 240 picture.
  void DragCutFrame();
  // The portrait as JPEG or, with the bitmap filter, as BMP, in a file the user picks.
  void SavePortraitAs();
  // The portrait as BMP in the return file, then the window closed; a failed write is reported
  // and the window stays.
  void ReturnPortrait();
  // Closes the driver; a return file left from before that could not be deleted at the start and
  // was not replaced is deleted now or, failing that, reported as not this run's portrait.
  void Close();

  bool HasPortrait() const { return imgCapPic.has_value(); }

 private:
  bool CheckPortrait();
  bool Write(const std::string& path, const std::string& bytes);

  VideoCapture& capture_;
  PortraitView& view_;
  std::string program_folder_;
  std::string return_file_;
  std::optional<image::RgbImage> imgCapPic;
  bool earlier_portrait_left_ = false;
};

}  // namespace camsnap
