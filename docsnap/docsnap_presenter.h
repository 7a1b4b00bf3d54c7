// Every decision of the DocSnap window: start-up, settings, device and resolution detection,
// opening, cropping, capture, the picture strip with its menu and the two joins. The window only
// shows what it is told and forwards its events here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docsnap/camera_control.h"
#include "docsnap/capture_name.h"
#include "docsnap/docsnap_view.h"
#include "docsnap/picture_folder.h"

namespace docsnap {

// Runs on the window's thread. CameraError from the control goes on to the caller, except where
// an open failing is reported in the status bar.
class DocSnapPresenter {
 public:
  // `program_folder` (UTF-8) ends in the platform's separator.
  DocSnapPresenter(CameraControl& camera, DocSnapView& view, SettingsFile& settings,
                   NameSource& names, const std::string& program_folder);

  // Window events.
  void Start();
  void Close() { CloseCamera(); }
  // The user closed a list on entry `index` (-1 for none).
  void ChooseDevice(int index);
  void ChooseResolution(int index);
  void ChooseCropMode(int index);
  void TakePicture();
  void ZoomIn() { camera_.ZoomEnlarge(); }
  void ZoomOut() { camera_.ZoomShrink(); }
  void RotateLeft() { camera_.RotateLeft(); }
  void RotateRight() { camera_.RotateRight(); }
  void FitToWindow() { camera_.FitToWindow(); }
  void ActualSize() { camera_.ActualSize(); }
  void ShowImageSettings() { camera_.ShowSettingsDialog(); }
  void SelectColumn(int column) { SelectedColumn = column; }
  void OpenSelectedPicture();
  void OpenPictureFolder();
  void DeleteSelectedPicture();
  void DeleteAllPictures();
  void TakeCardPicture();
  void JoinFirstTwoPictures();

  const PictureFolder& Folder() const { return folder_; }
  // What the last detection chose for the device: the format asked for and its flag to open with.
  std::int32_t FormatCode() const { return format_code_; }
  std::int32_t FormatFlag() const { return format_flag_; }
  std::int32_t DeviceIndex() const { return device_index_; }

 private:
  struct ListChoice {
    std::vector<std::string> items;
    int selected = -1;
    bool HasSelection() const { return !items.empty() && selected >= 0; }
    std::string Text() const { return HasSelection() ? items[selected] : std::string(); }
  };

  void SaveSettings();
  void LoadSettings();
  void ListDevices();
  void DetectFormat();
  void ListResolutions();
  void ApplyCropMode();
  // OpenDevice at the selected resolution: its result, or -1 when the text is not two numbers or
  // the control raised an error (the device is then closed).
  std::int32_t OpenSelected();
  void OpenCamera();
  void CloseCamera();
  // The path written, none when nothing could be captured (no device or resolution chosen).
  std::optional<std::string> CaptureImage();
  void SwitchDevice();
  void ChangeResolution();
  void RefreshImageList();
  // A capture of one side of the card, with automatic crop; none after telling the user.
  std::optional<std::string> CaptureCardSide();
  // CombineImages into a new "combin.jpg"; true when that file is there and reads as a JPEG.
  bool JoinPictures(const std::string& first, const std::string& second, std::int32_t mode);
  // A name of the picture folder that no file has yet.
  std::string NewPicturePath(std::string_view ending);
  // The file of strip column `column`; the folder itself for an empty column.
  std::string ColumnPath(int column) const;
  bool ReadyToCapture() const { return devices_.HasSelection() && resolutions_.HasSelection(); }
  // The first failure to empty or create the picture folder, in the status bar.
  void ReportFolderFailure(const std::string& failure);
  void ShowNotice(std::string_view text);
  bool Confirm(std::string_view text);

  CameraControl& camera_;
  DocSnapView& view_;
  SettingsFile& settings_;
  NameSource& names_;
  PictureFolder folder_;
  ListChoice devices_;
  ListChoice resolutions_;
  int crop_index_ = 0;
  std::vector<std::string> strip_;
  std::int32_t format_code_ = 0;
  std::int32_t format_flag_ = 0;
  std::int32_t device_index_ = 0;
  int SelectedColumn = 0;
  bool folder_failure_reported_ = false;
};

}  // namespace docsnap
