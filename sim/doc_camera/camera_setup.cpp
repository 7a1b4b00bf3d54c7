// Reading the substitute camera's INI text.
#include "sim/doc_camera/camera_setup.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "platform/ini_text.h"
#include "platform/plain_text.h"

namespace sim {
namespace {

// Bounds the loop in ParseCameraSetup, which adds a device for each number up to the count even
// where its section is missing.
constexpr std::int32_t kMostDevices = 16;

// section name (lower case) -> key (lower case) -> value; the first occurrence counts.
using Sections = std::map<std::string, std::map<std::string, std::string>>;

Sections ReadSections(std::string_view text) {
  Sections sections;
  // Entries before the first section header are filed under the empty name, which ParseCameraSetup
  // does not ask for.
  std::string current;
  for (const platform::IniLine& line : platform::SplitIniLines(text)) {
    // Throws, so the cases that call it do not run on; the message carries the line's number.
    const auto fail = [&](const char* what) {
      throw CameraSetupError("line " + std::to_string(line.number) + ": " + what);
    };
    switch (line.kind) {
      case platform::IniLine::Kind::kBlank:
        break;
      case platform::IniLine::Kind::kSection:
        if (!line.closed || !line.after.empty()) fail("section without ']'");
        current = platform::AsciiLower(line.name);
        break;
      case platform::IniLine::Kind::kEntry:
        // A section enters the map with its first entry, so an empty one reads like a missing one.
        // A section that appears twice is merged, and try_emplace keeps the earlier value of a
        // repeated key.
        sections[current].try_emplace(platform::AsciiLower(line.name), line.value);
        break;
      case platform::IniLine::Kind::kOther:
        fail("no '='");
    }
  }
  return sections;
}

// Reads one section and falls back where the section or key is missing. It points into the
// Sections it was given, which must outlive it.
class SectionReader {
 public:
  SectionReader(const Sections& sections, const std::string& name) : name_(name) {
    const auto it = sections.find(name);
    if (it != sections.end()) values_ = &it->second;
  }

  // The fallback stands in for a missing key only: "Name=" with nothing after it gives an empty
  // text.
  std::string Text(const std::string& key, std::string fallback = {}) const {
    if (values_ == nullptr) return fallback;
    const auto it = values_->find(key);
    return it == values_->end() ? fallback : it->second;
  }

  // Unlike Text, treats an empty value like a missing key.
  std::int32_t Number(const std::string& key, std::int32_t fallback) const {
    const std::string text = Text(key);
    return text.empty() ? fallback : ToNumber(key, text);
  }

  std::vector<std::string> List(const std::string& key) const {
    std::vector<std::string> items;
    const std::string text = Text(key);
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto comma = rest.find(',');
      // On the last item `comma` is npos and substr takes the whole rest. Empty items are dropped:
      // "1, ,2" gives "1" and "2".
      const std::string_view item = platform::TrimBlanks(rest.substr(0, comma));
      if (!item.empty()) items.emplace_back(item);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return items;
  }

  std::vector<std::int32_t> Numbers(const std::string& key) const {
    std::vector<std::int32_t> numbers;
    for (const std::string& item : List(key)) numbers.push_back(ToNumber(key, item));
    return numbers;
  }

 private:
  std::int32_t ToNumber(const std::string& key, std::string_view text) const {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number in the 32-bit range: "12x" stops early and "+1" does not
    // start, so both throw.
    if (error != std::errc() || end != text.data() + text.size()) {
      throw CameraSetupError("[" + name_ + "] " + key + ": not a number: " + std::string(text));
    }
    return value;
  }

  std::string name_;
  const std::map<std::string, std::string>* values_ = nullptr;
};

}  // namespace

CameraSetup ParseCameraSetup(std::string_view ini_text) {
  const Sections sections = ReadSections(ini_text);
  const SectionReader camera(sections, "camera");
  CameraSetup setup;
  setup.capture_writes = camera.Number("capturewrites", 1) != 0;
  setup.combine_writes = camera.Number("combinewrites", 1) != 0;
  const std::int32_t count = camera.Number("devices", 0);
  // Checked before the loop, so a bad count is reported before any device section is read.
  if (count < 0 || count > kMostDevices) {
    throw CameraSetupError("[Camera] Devices: from 0 to " + std::to_string(kMostDevices));
  }
  for (std::int32_t i = 0; i < count; ++i) {
    const SectionReader section(sections, "device" + std::to_string(i));
    CameraDevice device;
    device.name = section.Text("name", "Camera " + std::to_string(i));
    device.format_kinds = section.Numbers("formatkinds");
    for (std::size_t code = 0; code < device.resolutions.size(); ++code) {
      // The key ends in the format code, "resolutions0" to "resolutions2", which is also the index
      // into the array.
      device.resolutions[code] = section.List("resolutions" + std::to_string(code));
    }
    device.open_result = section.Number("openresult", 0);
    device.open_raises = section.Number("openraises", 0) != 0;
    setup.devices.push_back(std::move(device));
  }
  return setup;
}

CameraSetup DefaultCameraSetup() {
  CameraDevice device;
  device.name = "Veltro DocCam";
  // The one kind, 1, is also the index of the filled list below; the other two lists stay empty.
  device.format_kinds = {1};
  device.resolutions[1] = {"2592*1944", "1600*1200", "1024*768", "640*480"};
  // In order of declaration: the devices, capture_writes, combine_writes.
  return {{device}, true, true};
}

}  // namespace sim
