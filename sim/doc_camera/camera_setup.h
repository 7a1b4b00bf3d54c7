// What the substitute document camera offers and how it fails, read from the text of its INI file
// (DocCamera.ini beside the control), so that a test can set up each case.
//
//   [Camera]
//   Devices=2              ; number of [DeviceN] sections read, 0 for no camera
//   CaptureWrites=1        ; 0: CaptureToFile returns without writing anything
//   CombineWrites=1        ; 0: CombineImages returns without writing anything
//   [Device0]
//   Name=Veltro DocCam S500
//   FormatKinds=1,2        ; the kinds GetFormatKind reports, in order
//   Resolutions1=2592*1944,1600*1200   ; the texts for format code 1 (and Resolutions0, 2)
//   OpenResult=0           ; what OpenDevice returns (a resolution of 0*0 gives -2)
//   OpenRaises=0           ; 1: OpenDevice raises an error
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct CameraDevice {
  std::string name;
  std::vector<std::int32_t> format_kinds;
  std::array<std::vector<std::string>, 3> resolutions;  // by format code 0, 1, 2
  std::int32_t open_result = 0;
  bool open_raises = false;
};

struct CameraSetup {
  std::vector<CameraDevice> devices;
  bool capture_writes = true;
  bool combine_writes = true;
};

// A line or value the setup cannot use: names the line.
class CameraSetupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Section and key names match without regard to case; ';' starts a comment line; blanks around
// names and values are dropped. Unknown sections and keys are ignored. At most 16 devices.
CameraSetup ParseCameraSetup(std::string_view ini_text);

// One camera that does what DocSnap expects, for a machine with no INI file.
CameraSetup DefaultCameraSetup();

}  // namespace sim
