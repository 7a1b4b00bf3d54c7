// Arbitrary bytes as dbcon.dll through parsing, deciphering, the settings checks and writing back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "attendance/dbcon_record.h"
#include "attendance/des_cipher.h"

namespace {

constexpr std::string_view kKey = "TOPAZRIM";

// Whatever reads as settings and can be written must read back the same.
void CheckRoundTrip(std::string_view bytes) {
  attendance::DbConSettings settings;
  try {
    settings = attendance::ReadDbConSettings(bytes, kKey);
  } catch (const attendance::DbConFormatError&) {
    return;
  }
  std::string written;
  try {
    written = attendance::WriteDbConRecord(settings, kKey);
  } catch (const attendance::DbConFormatError&) {
    return;  // longer than 96 bytes or holding a zero byte: refused, not mangled
  }
  if (!(attendance::ReadDbConSettings(written, kKey) == settings)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckRoundTrip(bytes);
  // The cipher alone, on text of any length and content, with the input's head as key.
  try {
    attendance::DesDecryptHex(bytes, bytes.substr(0, 8));
  } catch (const attendance::HexFormatError&) {
  }
  return 0;
}
