// A presenter over a fake camera, window, settings file and names, in a program folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "docsnap/docsnap_presenter.h"
#include "docsnap/tests/fake_camera.h"
#include "docsnap/tests/fake_view.h"
#include "platform/console_text.h"
#include "platform/file_ops.h"

namespace docsnap::testing {

class PresenterTest : public ::testing::Test {
 protected:
  PresenterTest()
      : root_(std::filesystem::temp_directory_path() /
              ("docsnap-" + std::to_string(std::random_device{}()))),
        presenter_(camera_, view_, settings_, names_, root_.string() + platform::kPathSeparator) {
    std::filesystem::create_directories(root_);
    camera_.devices = {
        {" Doc Camera A ", {1, 2}, {{}, {"2592*1944", " 1600*1200 "}, {"640*480"}}},
        {"Doc Camera B", {2}, {{}, {"800*600"}, {"1280*720", "640*480"}}},
    };
  }
  ~PresenterTest() override { std::filesystem::remove_all(root_); }

  std::filesystem::path Pictures() const { return root_ / "DocSnap"; }
  std::string PicturePath(const std::string& name) const {
    return presenter_.Folder().PathOf(name);
  }
  void PutPicture(const std::string& name) const {
    std::filesystem::create_directories(Pictures());
    // Names are UTF-8; a narrow path would read them in the ANSI code page on Windows.
    std::ofstream(Pictures() / platform::Utf8Path(name)) << "earlier";
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Pictures() / platform::Utf8Path(name));
  }
  // Start-up, then the call log and the message boxes cleared for what the test does next.
  void Start() {
    presenter_.Start();
    camera_.calls.clear();
  }

  std::filesystem::path root_;
  FakeCamera camera_;
  FakeView view_;
  FakeSettings settings_;
  FakeNames names_;
  DocSnapPresenter presenter_;
};

}  // namespace docsnap::testing
