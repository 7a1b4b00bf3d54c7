// The dispatch wrapper against the substitute control through real COM: results, texts, raised
// errors turned into CameraError, and the JPEG files the control writes and joins.
#include "docsnap/win32/dispatch_camera.h"

#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <memory>
#include <string>

#include "docsnap/win32/cam_ocx.h"
#include "image/jpeg.h"
#include "platform/win32/wide_text.h"
#include "tests/support/download_world.h"

namespace docsnap {
namespace {

using platform::win32::Wide;

// The fixture puts the substitute control's DLL and a DocCamera.ini with two devices in one
// folder, registers the DLL and creates the control through COM, so DispatchCamera is driven over
// a real IDispatch. Device 0 can be opened, while device 1 raises an error on opening. The tests
// call camera_ and compare its return values, the texts of its CameraError exceptions and the
// sizes of the JPEG files written. The last test needs none of this: it hands the wrapper a null
// pointer.
class DispatchCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    const std::string dll = folder_.windows_path() + "DocCameraSubstitute.dll";
    ASSERT_TRUE(CopyFileW(Wide(test_support::WinePath(DOC_CAMERA_SUBSTITUTE_PATH)).c_str(),
                          Wide(dll).c_str(), FALSE));
    folder_.Write("DocCamera.ini",
                  "[Camera]\nDevices=2\n"
                  "[Device0]\nName=Veltro DocCam S500\nFormatKinds=1,2\n"
                  "Resolutions1=400*300,200*100\n"
                  "[Device1]\nName=Busy Camera\nOpenRaises=1\n");
    control_ = std::make_unique<test_support::RegisteredComServer>(dll);
    ASSERT_TRUE(control_->registered());
    ASSERT_TRUE(
        SUCCEEDED(CoCreateInstance(kCamOcxClassId, nullptr, CLSCTX_INPROC_SERVER, kCamOcxDispatchId,
                                   reinterpret_cast<void**>(&dispatch_))));
    camera_ = std::make_unique<DispatchCamera>(dispatch_);
  }
  void TearDown() override {
    // The wrapper goes before the interface it was built on, and both before COM is shut down,
    // since a Release after OleUninitialize could call into an unloaded library. The pointer is
    // still null when SetUp stopped early.
    camera_.reset();
    if (dispatch_ != nullptr) dispatch_->Release();
    CoFreeUnusedLibraries();
    OleUninitialize();
  }

  std::string PathOf(const std::string& name) const { return folder_.windows_path() + name; }

  // Members are destroyed in reverse order, so the registration of the DLL inside this folder goes
  // before the folder does.
  test_support::SharedFolder folder_{"dispatch-camera"};
  std::unique_ptr<test_support::RegisteredComServer> control_;
  IDispatch* dispatch_ = nullptr;
  std::unique_ptr<DispatchCamera> camera_;
};

TEST_F(DispatchCameraTest, ListsDevicesKindsAndResolutionsByIdentifier) {
  EXPECT_EQ(camera_->GetDeviceCount(), 2);
  EXPECT_EQ(camera_->GetDeviceName(0), "Veltro DocCam S500");
  ASSERT_EQ(camera_->GetFormatCount(0), 2);
  // The sum accepts kinds 1 and 2 in either order.
  EXPECT_EQ(camera_->GetFormatKind(0) + camera_->GetFormatKind(1), 3);
  ASSERT_EQ(camera_->GetResolutionCount(0, 1), 2);
  EXPECT_EQ(camera_->GetResolutionText(1), "200*100");
}

TEST_F(DispatchCameraTest, ErrorsTheControlRaisesBecomeCameraErrorsWithItsWords) {
  // Returns the words of the error so they can be compared exactly. An exception of another type
  // passes through and fails the test.
  const auto message = [](auto call) {
    try {
      call();
    } catch (const CameraError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { camera_->OpenDevice(1, 1, 400, 300); }),
            "OpenDevice: 设备被占用: Busy Camera");
  // The failed opening above left no device open, so capturing has to raise an error too.
  EXPECT_EQ(message([&] { camera_->CaptureToFile(PathOf("never.jpg")); }),
            "CaptureToFile: 设备未打开");
  EXPECT_EQ(message([&] { camera_->GetDeviceName(7); }), "GetDeviceName: no device 7");
  EXPECT_EQ(camera_->OpenDevice(9, 1, 400, 300), -1);  // an unknown device only fails
}

TEST_F(DispatchCameraTest, CapturesCroppedJpegsAndJoinsThem) {
  ASSERT_EQ(camera_->OpenDevice(0, 1, 400, 300), 0);
  camera_->SetCaptureOption(1);
  camera_->CaptureToFile(PathOf("whole.jpg"));
  camera_->SetAutoCrop(1);
  camera_->CaptureToFile(PathOf("page.jpg"));
  const image::RgbImage whole = image::ReadJpegFile(PathOf("whole.jpg"));
  const image::RgbImage page = image::ReadJpegFile(PathOf("page.jpg"));
  EXPECT_EQ(whole.width, 400);
  EXPECT_EQ(whole.height, 300);
  // The automatic crop keeps 80 % of each side: 400 becomes 320 and 300 becomes 240.
  EXPECT_EQ(page.width, 320);
  EXPECT_EQ(page.height, 240);

  camera_->CombineImages(PathOf("side.jpg"), PathOf("whole.jpg"), PathOf("page.jpg"), 2);
  const image::RgbImage side = image::ReadJpegFile(PathOf("side.jpg"));
  // Mode 2 puts the pictures side by side: the widths add up, 400 + 320 = 720, and the taller one
  // sets the height, 300.
  EXPECT_EQ(side.width, 720);
  EXPECT_EQ(side.height, 300);
  EXPECT_THROW(
      camera_->CombineImages(PathOf("x.jpg"), PathOf("whole.jpg"), PathOf("missing.jpg"), 1),
      CameraError);
  camera_->CloseDevice();
  camera_->CloseDevice();  // harmless when nothing is open
}

TEST(DispatchCameraMissing, EveryCallSaysTheControlIsMissing) {
  DispatchCamera camera(nullptr);
  EXPECT_THROW(camera.GetDeviceCount(), CameraError);
  EXPECT_THROW(camera.CloseDevice(), CameraError);
}

}  // namespace
}  // namespace docsnap
