// A camera control for the presenter's tests: devices described in the test, every call recorded
// as text, captures written as small files (or not, to play a capture that leaves nothing), joins
// written as JPEG files (or not, or as something else, to play a join that failed silently).
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "docsnap/camera_control.h"
#include "image/jpeg.h"
#include "platform/console_text.h"

namespace docsnap::testing {

// One scripted device; its position in FakeCamera's `devices` is the number the control's calls
// use for it.
struct FakeDevice {
  std::string name;
  // GetFormatCount answers this list's length and GetFormatKind its entries.
  std::vector<std::int32_t> format_kinds;
  // Resolution texts offered for format codes 0, 1 and 2.
  std::vector<std::string> resolutions[3];
};

// What CombineImages leaves at its output path.
enum class JoinResult { Jpeg, Nothing, NotAJpeg };

// Plays the control from public fields that a test sets beforehand. Methods add their call to
// `calls` before doing anything else, so the list also shows the order of calls and includes those
// that then fail.
class FakeCamera final : public CameraControl {
 public:
  std::vector<FakeDevice> devices;
  std::int32_t open_result = 0;
  // Takes precedence over open_result: OpenDevice throws CameraError instead of returning.
  bool open_raises = false;
  bool capture_writes = true;
  JoinResult join_result = JoinResult::Jpeg;
  // A name with its arguments joined by commas without blanks, such as "OpenDevice(0,1,1024,768)"
  // or "CloseDevice()".
  std::vector<std::string> calls;

  std::int32_t OpenDevice(std::int32_t device, std::int32_t flag, std::int32_t width,
                          std::int32_t height) override {
    Record("OpenDevice", {device, flag, width, height});
    if (open_raises) throw CameraError("device busy");
    return open_result;
  }
  void CloseDevice() override { Record("CloseDevice"); }
  void ZoomEnlarge() override { Record("ZoomEnlarge"); }
  void ZoomShrink() override { Record("ZoomShrink"); }
  void RotateRight() override { Record("RotateRight"); }
  void RotateLeft() override { Record("RotateLeft"); }
  void SetAutoCrop(std::int32_t on) override { Record("SetAutoCrop", {on}); }
  void CaptureToFile(const std::string& path) override {
    calls.push_back("CaptureToFile(" + path + ")");
    // The content is plain text, not a JPEG, so the file exists but would not decode.
    if (capture_writes) std::ofstream(platform::Utf8Path(path)) << "picture";
  }
  void SetCaptureOption(std::int32_t option) override { Record("SetCaptureOption", {option}); }
  std::int32_t GetDeviceCount() override {
    Record("GetDeviceCount");
    return static_cast<std::int32_t>(devices.size());
  }
  std::int32_t GetResolutionCount(std::int32_t device, std::int32_t code) override {
    Record("GetResolutionCount", {device, code});
    // Remembers the list for GetResolutionText, which has no device or code of its own. An unknown
    // device throws std::out_of_range; `code` is not checked and must be 0 to 2.
    listed_ = &devices.at(device).resolutions[code];
    return static_cast<std::int32_t>(listed_->size());
  }
  std::int32_t GetFormatCount(std::int32_t device) override {
    Record("GetFormatCount", {device});
    // Chooses the list that GetFormatKind reads, as GetResolutionCount does for the texts.
    kinds_ = &devices.at(device).format_kinds;
    return static_cast<std::int32_t>(kinds_->size());
  }
  std::int32_t GetFormatKind(std::int32_t entry) override {
    Record("GetFormatKind", {entry});
    // GetFormatCount must have been called first, since `kinds_` is null until then. An entry past
    // the end throws.
    return kinds_->at(entry);
  }
  std::string GetResolutionText(std::int32_t index) override {
    Record("GetResolutionText", {index});
    // Reads the list of the latest GetResolutionCount, which must come first; an index past the
    // end throws.
    return listed_->at(index);
  }
  std::string GetDeviceName(std::int32_t device) override {
    Record("GetDeviceName", {device});
    return devices.at(device).name;
  }
  void ShowSettingsDialog() override { Record("ShowSettingsDialog"); }
  void FitToWindow() override { Record("FitToWindow"); }
  void ActualSize() override { Record("ActualSize"); }
  void CombineImages(const std::string& output, const std::string& first, const std::string& second,
                     std::int32_t mode) override {
    calls.push_back("CombineImages(" + output + "," + first + "," + second + "," +
                    std::to_string(mode) + ")");
    // The two inputs are never read, so a join succeeds even when they do not exist.
    // JoinResult::Nothing matches neither test and leaves the output path as it was.
    if (join_result == JoinResult::Jpeg) image::WriteJpegFile(output, image::RgbImage(8, 8), 80);
    if (join_result == JoinResult::NotAJpeg) std::ofstream(platform::Utf8Path(output)) << "joined";
  }
  void SetManualCrop(std::int32_t on) override { Record("SetManualCrop", {on}); }

  // The recorded calls whose text starts with `prefix`.
  std::vector<std::string> CallsTo(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      // rfind from position 0 can only match at the start. "GetDevice" finds both GetDeviceCount
      // and GetDeviceName; adding the "(" narrows it to one method.
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }

 private:
  void Record(const std::string& name, const std::vector<std::int32_t>& arguments = {}) {
    std::string call = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) call += ',';
      call += std::to_string(arguments[i]);
    }
    calls.push_back(call + ")");
  }

  // Both pointers lead into `devices`, so a test that changes that list must have the count asked
  // again before an entry is read.
  const std::vector<std::int32_t>* kinds_ = nullptr;
  const std::vector<std::string>* listed_ = nullptr;
};

}  // namespace docsnap::testing
