// TfrmDocSnap, DocSnap's only window: the picture strip, the live picture of the camera control
// with its seven view buttons, the lists and buttons of the right panel and the status bar; its
// events go to the presenter.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "docsnap/capture_name.h"
#include "docsnap/docsnap_presenter.h"
#include "docsnap/docsnap_view.h"
#include "docsnap/win32/control_site.h"
#include "docsnap/win32/dispatch_camera.h"
#include "docsnap/win32/picture_strip.h"
#include "docsnap/win32/profile_settings.h"
#include "platform/win32/program_look.h"

namespace docsnap {

// Create, use and destroy on one thread after OleInitialize (the camera control needs it).
class TfrmDocSnap final : public DocSnapView {
 public:
  // Creates the window, its controls and the camera control in place, not yet shown.
  TfrmDocSnap(HINSTANCE instance, const std::string& program_folder);
  ~TfrmDocSnap() override;
  TfrmDocSnap(const TfrmDocSnap&) = delete;
  TfrmDocSnap& operator=(const TfrmDocSnap&) = delete;

  // Shows the window; the start-up sequence runs once it is on the screen.
  void Show(int show_command);

  void ShowDevices(const std::vector<std::string>& items, int selected) override;
  void ShowResolutions(const std::vector<std::string>& items, int selected) override;
  void ShowCropMode(int index) override;
  bool VerticalJoinChosen() const override;
  void SetStatus(const std::string& text) override;
  void ShowFolderFailure(const std::string& text) override;
  void ShowStrip(const std::string& folder, const std::vector<std::string>& names) override;
  int ShowMessageBox(std::string_view text, MessageButtons buttons, MessageKind kind) override;
  void OpenPicture(const std::string& path) override;
  void ExploreFolder(const std::string& folder) override;

 private:
  LRESULT Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Whatever a message's handling raised beyond the camera's errors, which Guarded reports.
  void ShowError(const std::string& text);
  void CreateControls();
  HWND Child(const wchar_t* window_class, std::string_view text, DWORD style, int id, int x, int y,
             int width, int height);
  void Command(int id, int notification, HWND control);
  static int ListChoice(HWND list);
  // TfrmDocSnap's handlers, each calling its presenter step.
  void FormShow();
  void FormClose();
  void btnZoomOutClick();
  void btnZoomInClick();
  void btnRotateLClick();
  void btnRotateRClick();
  void btnBestSizeClick();
  void btnTrueSizeClick();
  void btnImageSettingClick();
  void btnPaizhaoClick();
  void btnPaiIDClick();
  void btnComPicClick();
  void btnCloseClick();
  void menu_ShowClick();
  void menu_PathClick();
  void menu_DelFileClick();
  void menu_ClearFileClick();
  void cbxDevPropertiesCloseUp();
  void cbxResPropertiesCloseUp();
  void cbxCaiQiePropertiesCloseUp();
  void ShowStripMenu(POINT screen);
  // Runs a presenter step; an error of the camera control becomes a message box.
  template <class Step>
  void Guarded(Step step);

  HINSTANCE instance_;
  HWND window_ = nullptr;
  platform::win32::Font font_;
  platform::win32::Font bold_font_;
  HWND axCamArea_ = nullptr;
  HWND cbxDev = nullptr;
  HWND cbxRes = nullptr;
  HWND cbxCaiQie = nullptr;
  HWND lbNote_ = nullptr;
  HWND rbtn_1 = nullptr;
  HWND sBar = nullptr;
  HMENU popGrid_ = nullptr;
  std::unique_ptr<PictureStrip> advGridImage_;
  std::unique_ptr<ControlSite> axCam;
  std::unique_ptr<DispatchCamera> camera_;
  ProfileSettings settings_;
  SystemNameSource names_;
  std::unique_ptr<DocSnapPresenter> presenter_;
  bool shown_ = false;
};

}  // namespace docsnap
