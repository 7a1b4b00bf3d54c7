// The DocSnap window's decisions, in the order the window's events take them.
#include "docsnap/docsnap_presenter.h"

#include <algorithm>

#include "docsnap/docsnap_texts.h"
#include "docsnap/resolution_text.h"
#include "image/jpeg.h"
#include "platform/file_ops.h"
#include "platform/plain_text.h"

namespace docsnap {
namespace {

// The first entry equal to `text` without regard to case, else entry 0.
int EntryFor(const std::vector<std::string>& items, std::string_view text) {
  // The lambda copies the string_view, not the characters, so `text` only has to outlive this
  // call.
  const auto it = std::find_if(items.begin(), items.end(), [text](const std::string& item) {
    return SameTextIgnoringCase(item, text);
  });
  // An empty list also gives 0, which is no valid entry there, so LoadSettings checks that a list
  // has items before it selects the result.
  return it == items.end() ? 0 : static_cast<int>(it - items.begin());
}

// The order matters beyond display: ApplyCropMode reads index 1 as automatic and 2 as manual crop.
std::vector<std::string> CropItems() {
  return {texts::kCropModes.begin(), texts::kCropModes.end()};
}

}  // namespace

// The last character of `program_folder` is reused as the separator: "C:\Tools\" gives
// "C:\Tools\DocSnap\". The folder must not be empty, or substr throws std::out_of_range. The four
// collaborators are held by reference and must outlive the presenter.
DocSnapPresenter::DocSnapPresenter(CameraControl& camera, DocSnapView& view, SettingsFile& settings,
                                   NameSource& names, const std::string& program_folder)
    : camera_(camera),
      view_(view),
      settings_(settings),
      names_(names),
      folder_(program_folder + std::string(texts::kPictureFolder) +
              program_folder.substr(program_folder.size() - 1)) {}

// The order counts: saved texts can only be matched once the devices are listed, and the camera
// opens last because it needs the device, resolution and crop mode that LoadSettings selects. The
// strip starts empty without a listing, so a file that could not be deleted shows only after the
// next refresh.
void DocSnapPresenter::Start() {
  std::string failure;
  if (!folder_.EmptyOrCreate(failure)) ReportFolderFailure(failure);
  device_index_ = 0;
  SelectedColumn = 0;
  devices_ = {};
  resolutions_ = {};
  ListDevices();
  LoadSettings();
  if (!devices_.items.empty()) OpenCamera();
  strip_.clear();
  view_.ShowStrip(folder_.path(), strip_);
}

void DocSnapPresenter::ListDevices() {
  const std::int32_t count = camera_.GetDeviceCount();
  devices_ = {};
  for (std::int32_t i = 0; i < count; ++i) {
    // The trimmed text is also what SaveSettings stores and LoadSettings matches, so " Doc Camera
    // A " is found again as "Doc Camera A".
    devices_.items.emplace_back(platform::TrimBlanks(camera_.GetDeviceName(i)));
  }
  view_.ShowDevices(devices_.items, devices_.selected);
}

void DocSnapPresenter::LoadSettings() {
  const std::string device = settings_.Read(texts::kKeyDevice);
  const std::string resolution = settings_.Read(texts::kKeyResolution);
  const std::string crop = settings_.Read(texts::kKeyCrop);
  if (!devices_.items.empty()) {
    devices_.selected = EntryFor(devices_.items, device);
    view_.ShowDevices(devices_.items, devices_.selected);
    // Must be set before ListResolutions, which queries the control by device_index_.
    device_index_ = devices_.selected;
    ListResolutions();
  }
  if (!resolutions_.items.empty()) {
    resolutions_.selected = EntryFor(resolutions_.items, resolution);
    view_.ShowResolutions(resolutions_.items, resolutions_.selected);
  }
  crop_index_ = EntryFor(CropItems(), crop);
  view_.ShowCropMode(crop_index_);
  // Writes back what was really selected: a saved text that matched nothing is replaced by entry
  // 0's, and without devices the device and resolution become empty.
  SaveSettings();
}

void DocSnapPresenter::SaveSettings() {
  settings_.Write(texts::kKeyDevice, devices_.Text());
  settings_.Write(texts::kKeyResolution, resolutions_.Text());
  // crop_index_ must stay between -1 and 2. No selection is stored as an empty text, which matches
  // no mode at the next start and so selects entry 0.
  settings_.Write(texts::kKeyCrop,
                  crop_index_ >= 0 ? std::string(texts::kCropModes[crop_index_]) : std::string());
}

// Derives the format from the sum of the kinds the device reports: kinds 1 and 2 sum to 3 and give
// flag 1, code 1; kind 2 alone gives flag 0, code 2. With any other sum, such as 0 for no formats,
// both fields keep their previous values.
void DocSnapPresenter::DetectFormat() {
  const std::int32_t count = camera_.GetFormatCount(device_index_);
  std::int64_t sum = 0;
  for (std::int32_t i = 0; i < count; ++i) sum += camera_.GetFormatKind(i);
  if (sum == 1 || sum == 3) {
    format_flag_ = 1;
    format_code_ = 1;
  } else if (sum == 2) {
    format_flag_ = 0;
    format_code_ = 2;
  }
}

void DocSnapPresenter::ListResolutions() {
  if (!devices_.HasSelection()) return;
  DetectFormat();
  const std::int32_t count = camera_.GetResolutionCount(device_index_, format_code_);
  resolutions_ = {};
  for (std::int32_t i = 0; i < count; ++i) {
    resolutions_.items.emplace_back(platform::TrimBlanks(camera_.GetResolutionText(i)));
  }
  // With no resolutions the selection stays -1, so ReadyToCapture is false and nothing is opened
  // or captured.
  if (count > 0) resolutions_.selected = 0;
  view_.ShowResolutions(resolutions_.items, resolutions_.selected);
}

// Both switches are sent each time, so choosing one mode turns the other off: index 0 sends 0 and
// 0, 1 sends 1 and 0, 2 sends 0 and 1.
void DocSnapPresenter::ApplyCropMode() {
  if (!ReadyToCapture() || crop_index_ < 0) return;
  camera_.SetAutoCrop(crop_index_ == 1 ? 1 : 0);
  camera_.SetManualCrop(crop_index_ == 2 ? 1 : 0);
}

std::int32_t DocSnapPresenter::OpenSelected() {
  // A text that is not two numbers is never handed to the control.
  const std::optional<Resolution> resolution = ParseResolution(resolutions_.Text());
  if (!resolution) return -1;
  try {
    return camera_.OpenDevice(device_index_, format_flag_, resolution->width, resolution->height);
  } catch (const CameraError&) {
    // Outside the try block's reach: a CameraError raised by this close goes on to the caller.
    camera_.CloseDevice();
    return -1;
  }
}

void DocSnapPresenter::OpenCamera() {
  if (!ReadyToCapture()) return;
  if (OpenSelected() != 0) {
    view_.SetStatus(std::string(texts::kOpenFailed));
    return;
  }
  ApplyCropMode();
  view_.SetStatus(std::string(texts::kOpenSucceeded));
}

void DocSnapPresenter::CloseCamera() {
  camera_.CloseDevice();
  view_.SetStatus(std::string(texts::kClosed));
}

void DocSnapPresenter::ChooseDevice(int index) {
  devices_.selected = devices_.items.empty() ? -1 : index;
  device_index_ = index;
  camera_.SetCaptureOption(1);
  SwitchDevice();
  // Saved last because SwitchDevice lists the new device's resolutions and selects the first;
  // saving earlier would store the old device's. A CameraError on the way leaves the settings file
  // as it was.
  SaveSettings();
}

void DocSnapPresenter::SwitchDevice() {
  camera_.CloseDevice();
  device_index_ = devices_.selected;
  DetectFormat();
  ListResolutions();
  OpenCamera();
}

void DocSnapPresenter::ChooseResolution(int index) {
  resolutions_.selected = resolutions_.items.empty() ? -1 : index;
  ChangeResolution();
  SaveSettings();
}

void DocSnapPresenter::ChangeResolution() {
  if (!devices_.HasSelection()) return;
  camera_.CloseDevice();
  // The status bar tells whether the camera is open at the new size, as at start-up; the crop
  // mode is not sent again.
  view_.SetStatus(std::string(OpenSelected() == 0 ? texts::kOpenSucceeded : texts::kOpenFailed));
}

void DocSnapPresenter::ChooseCropMode(int index) {
  crop_index_ = index;
  ApplyCropMode();
  SaveSettings();
}

std::string DocSnapPresenter::NewPicturePath(std::string_view ending) {
  // Two pictures in the same second may draw the same number: draw again rather than overwrite.
  for (;;) {
    // The time is read again at each turn, so even when all 1000 numbers of one second are taken,
    // the next second offers new names.
    const std::string path = folder_.PathOf(PictureName(names_.Now(), names_.Draw(), ending));
    if (!platform::EntryExists(path)) return path;
  }
}

std::optional<std::string> DocSnapPresenter::CaptureImage() {
  if (!ReadyToCapture()) return std::nullopt;
  const std::string path = NewPicturePath(texts::kPictureExtension);
  camera_.SetCaptureOption(1);
  camera_.CaptureToFile(path);
  // The path is returned whether or not a file appeared; CaptureCardSide therefore checks the disk
  // itself.
  return path;
}

void DocSnapPresenter::TakePicture() {
  CaptureImage();
  RefreshImageList();
}

void DocSnapPresenter::RefreshImageList() {
  strip_ = folder_.ListNames();
  view_.ShowStrip(folder_.path(), strip_);
}

std::string DocSnapPresenter::ColumnPath(int column) const {
  // With three pictures, columns 0 to 2 hold files; column 3 or -1 yields the folder path, so
  // callers must check IsFile before they open or delete.
  const bool holds_file = column >= 0 && column < static_cast<int>(strip_.size());
  return folder_.PathOf(holds_file ? strip_[column] : std::string());
}

void DocSnapPresenter::ReportFolderFailure(const std::string& failure) {
  // Once a run: the same cause would otherwise repeat at every step.
  if (folder_failure_reported_) return;
  folder_failure_reported_ = true;
  view_.ShowFolderFailure(std::string(texts::kFolderFailed) + failure);
}

void DocSnapPresenter::ShowNotice(std::string_view text) {
  view_.ShowMessageBox(text, MessageButtons::Ok, MessageKind::Information);
}

bool DocSnapPresenter::Confirm(std::string_view text) {
  // Any result other than Cancel counts as consent.
  return view_.ShowMessageBox(text, MessageButtons::OkCancel, MessageKind::Warning) !=
         kPressedCancel;
}

void DocSnapPresenter::OpenSelectedPicture() {
  const std::string path = ColumnPath(SelectedColumn);
  if (platform::IsFile(path)) {
    view_.OpenPicture(path);
  } else {
    ShowNotice(texts::kFileMissing);
  }
}

void DocSnapPresenter::OpenPictureFolder() {
  std::string failure;
  // Create, not EmptyOrCreate: the pictures taken so far must survive.
  if (!folder_.Create(failure)) ReportFolderFailure(failure);
  view_.ExploreFolder(folder_.path());
}

void DocSnapPresenter::DeleteSelectedPicture() {
  if (!Confirm(texts::kConfirmDelete)) return;
  const std::string path = ColumnPath(SelectedColumn);
  if (!platform::IsFile(path)) {
    ShowNotice(texts::kFileMissing);
    return;
  }
  platform::RemoveFile(path);
  // SelectedColumn is not moved: after column 1 of three is deleted, it stands for the picture
  // that followed.
  RefreshImageList();
}

void DocSnapPresenter::DeleteAllPictures() {
  if (!Confirm(texts::kConfirmClear)) return;
  // Goes by the names last shown, not by the folder's present contents.
  for (const std::string& name : strip_) {
    const std::string path = folder_.PathOf(name);
    if (platform::IsFile(path)) platform::RemoveFile(path);
  }
  // Not listed again: a file that arrived since the last refresh stays hidden until the next.
  strip_.clear();
  view_.ShowStrip(folder_.path(), strip_);
}

std::optional<std::string> DocSnapPresenter::CaptureCardSide() {
  // Set at the control only; crop_index_, the list shown and the saved setting keep the user's
  // choice.
  camera_.SetAutoCrop(1);
  const std::optional<std::string> path = CaptureImage();
  RefreshImageList();
  if (path && platform::IsFile(*path)) return path;
  ShowNotice(texts::kCaptureFailed);
  return std::nullopt;
}

bool DocSnapPresenter::JoinPictures(const std::string& first, const std::string& second,
                                    std::int32_t mode) {
  const std::string output = NewPicturePath(texts::kJoinedSuffix);
  camera_.CombineImages(output, first, second, mode);
  // The control does not say whether the join worked: only a picture that reads back counts.
  return image::IsReadableJpeg(output);
}

void DocSnapPresenter::TakeCardPicture() {
  ShowNotice(texts::kPlaceFront);
  const std::optional<std::string> front = CaptureCardSide();
  if (!front) return;
  ShowNotice(texts::kPlaceBack);
  const std::optional<std::string> back = CaptureCardSide();
  // The front picture stays in the folder and the strip when the back fails.
  if (!back) return;
  // The two sides just taken, whatever else the strip lists; nothing else is deleted, and they
  // only once their joined picture is there.
  const bool joined = JoinPictures(*front, *back, 1);
  if (joined) {
    platform::RemoveFile(*front);
    platform::RemoveFile(*back);
  }
  RefreshImageList();
  if (!joined) ShowNotice(texts::kJoinFailed);
}

void DocSnapPresenter::JoinFirstTwoPictures() {
  if (strip_.size() < 2) {
    ShowNotice(texts::kNothingToJoin);
    return;
  }
  // The strip may be older than the folder, so both files are checked before the control gets
  // their paths.
  const std::string first = ColumnPath(0);
  const std::string second = ColumnPath(1);
  if (!platform::IsFile(first)) {
    ShowNotice(texts::kFirstMissing);
    return;
  }
  if (!platform::IsFile(second)) {
    ShowNotice(texts::kSecondMissing);
    return;
  }
  const std::int32_t mode = view_.VerticalJoinChosen() ? 1 : 2;
  // The join runs before the notice opens, and the strip shows its result once the modal box is
  // closed. Unlike the card's two sides, both source pictures are kept.
  ShowNotice(JoinPictures(first, second, mode) ? texts::kJoinDone : texts::kJoinFailed);
  RefreshImageList();
}

}  // namespace docsnap
