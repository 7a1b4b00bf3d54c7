// TfrmMain, the webcam window: the video panel with its viewfinder masks, the portrait preview,
// the buttons, and the hidden working area with the cut frame; its events go to the presenter.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "camsnap/portrait_presenter.h"
#include "camsnap/portrait_view.h"
#include "camsnap/video_capture.h"
#include "platform/win32/program_look.h"

namespace camsnap::win32 {

// Makes the capture component inside the video control VCap.
using CaptureFactory = std::function<std::unique_ptr<VideoCapture>(HWND vcap)>;

class MainWindow final : public PortraitView {
 public:
  // Creates the window with its controls and capture component, not yet shown. `program_folder`
  // ends in a backslash.
  MainWindow(HINSTANCE instance, const CaptureFactory& make_capture,
             const std::string& program_folder);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void Show(int show_command);

  void ShowMessage(const std::string& text, const std::string& caption) override;
  Rect CutFrame() const override;
  void MoveCutFrame(Rect frame) override;
  void DragCutFrame() override;
  void ShowPortrait(const image::RgbImage& portrait) override;
  std::optional<SaveChoice> AskSaveFile() override;
  void Close() override;

 private:
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Nothing raised may cross into the system: the error's text in a box.
  void ShowError(const std::string& text);
  void CreateControls();
  // TfrmMain's handlers, each calling its presenter step.
  void FormShow();
  void FormClose();
  void btnCapClick();
  void btnSaveClick();
  void btnOkClick();
  void btnVideoRuleClick();
  void btnVideoSetClick();
  void btnCloseClick();
  void pnlCapPicSourceMouseDown();
  HWND Button(HWND parent, std::string_view text, int id, HFONT font, int x, int y, int width,
              int height);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  platform::win32::Font font_;
  platform::win32::Font label_font_;
  platform::win32::Font button_font_;
  platform::win32::Font bold_button_font_;
  HBRUSH white_ = nullptr;
  HWND VCap_ = nullptr;
  HWND imgPicPreview = nullptr;
  HWND Panel1_ = nullptr;
  HWND pnlCapPicSource = nullptr;
  std::unique_ptr<VideoCapture> capture_;
  std::unique_ptr<PortraitPresenter> presenter_;
  bool shown_ = false;
};

}  // namespace camsnap::win32
