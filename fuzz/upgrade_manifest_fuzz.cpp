// The signed manifest is outside input: any bytes must end in a manifest or a ManifestError, and
// what a body parse accepts must write back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "upgrade/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const upgrade::PublicKey key{};
  try {
    upgrade::VerifyManifest(text, key);
  } catch (const upgrade::ManifestError&) {
  }
  try {
    const upgrade::Manifest manifest = upgrade::ParseManifestBody(text);
    if (upgrade::FormatManifestBody(manifest) != text) __builtin_trap();
  } catch (const upgrade::ManifestError&) {
  }
  return 0;
}
