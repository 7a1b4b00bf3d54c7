// A window, a settings file and a name source for the presenter's tests: what the presenter shows
// is kept, message boxes are answered from a script.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "docsnap/capture_name.h"
#include "docsnap/docsnap_view.h"

namespace docsnap::testing {

// Lists, selections and the crop mode keep only the latest value shown, while statuses, folder
// failures, boxes and opened paths pile up in order, so a test can check the sequence as well.
class FakeView final : public DocSnapView {
 public:
  struct Box {
    std::string text;
    MessageButtons buttons;
    MessageKind kind;
  };

  std::vector<std::string> devices, resolutions;
  // -2 stands for never shown, because -1 is a real value that selects nothing.
  int device_selected = -2, resolution_selected = -2, crop_mode = -2;
  bool vertical = true;
  std::vector<std::string> status;  // every text set, in order
  std::vector<std::string> folder_failures;
  std::vector<std::string> strip;
  // Tells a strip shown again with the same names from one not shown again.
  int strips_shown = 0;
  std::vector<Box> boxes;
  std::deque<int> answers;  // pressed buttons in order; OK once they run out
  std::vector<std::string> opened, explored;

  void ShowDevices(const std::vector<std::string>& items, int selected) override {
    devices = items;
    device_selected = selected;
  }
  void ShowResolutions(const std::vector<std::string>& items, int selected) override {
    resolutions = items;
    resolution_selected = selected;
  }
  void ShowCropMode(int index) override { crop_mode = index; }
  bool VerticalJoinChosen() const override { return vertical; }
  void SetStatus(const std::string& text) override { status.push_back(text); }
  void ShowFolderFailure(const std::string& text) override { folder_failures.push_back(text); }
  void ShowStrip(const std::string&, const std::vector<std::string>& names) override {
    strip = names;
    ++strips_shown;
  }
  int ShowMessageBox(std::string_view text, MessageButtons buttons, MessageKind kind) override {
    // The box is kept before the answer is chosen, so it is recorded whichever button the script
    // presses.
    boxes.push_back({std::string(text), buttons, kind});
    // A test that expects no refusal needs no script; to play a refusal it puts kPressedCancel in
    // `answers`.
    if (answers.empty()) return kPressedOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void OpenPicture(const std::string& path) override { opened.push_back(path); }
  void ExploreFolder(const std::string& folder) override { explored.push_back(folder); }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const Box& box : boxes) texts.push_back(box.text);
    return texts;
  }
};

// Settings held in memory: a test fills `values` before the presenter reads them and looks there
// afterwards for what was written.
class FakeSettings final : public SettingsFile {
 public:
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  // Counts a write even when the value stays the same.
  int writes = 0;

  std::string Read(std::string_view key) override {
    const auto it = values.find(key);
    // A missing key reads as empty, as the interface demands, and is not added to the map.
    return it == values.end() ? std::string() : it->second;
  }
  void Write(std::string_view key, const std::string& value) override {
    values[std::string(key)] = value;
    ++writes;
  }
};

// A fixed time and scripted numbers; after the script, numbers count up from 500.
class FakeNames final : public NameSource {
 public:
  platform::LocalDateTime now{2026, 3, 4, 5, 6, 7};
  std::deque<int> draws;

  platform::LocalDateTime Now() override { return now; }
  int Draw() override {
    // With draws {7, 7} the answers are 7, 7, 500, 501, so a test can force a repeated number and
    // still get fresh ones after it.
    if (draws.empty()) return next_++;
    const int number = draws.front();
    draws.pop_front();
    return number;
  }

 private:
  int next_ = 500;
};

}  // namespace docsnap::testing
