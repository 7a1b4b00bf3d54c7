// Arbitrary bytes as the substitute camera's INI file, and each resolution it offers as DocSnap
// reads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "docsnap/resolution_text.h"
#include "sim/doc_camera/camera_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sim::CameraSetup setup;
  try {
    setup = sim::ParseCameraSetup(text);
  } catch (const sim::CameraSetupError&) {
    return 0;
  }
  if (setup.devices.size() > 16) std::abort();
  for (const sim::CameraDevice& device : setup.devices) {
    for (const auto& texts : device.resolutions) {
      for (const auto& resolution_text : texts) {
        const auto resolution = docsnap::ParseResolution(resolution_text);
        if (resolution && (resolution->width < 0 || resolution->height < 0)) std::abort();
      }
    }
  }
  return 0;
}
