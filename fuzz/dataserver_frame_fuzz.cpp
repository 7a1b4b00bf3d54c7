// Fuzzes the dataserver frame parser and value decoding: a byte stream read as frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dataserver/wire/byte_codec.h"
#include "dataserver/wire/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  while (rest.size() >= dataserver::kFrameHeaderBytes) {
    size_t length = 0;
    try {
      length = dataserver::ParsePayloadLength(rest.first<dataserver::kFrameHeaderBytes>());
    } catch (const dataserver::WireError&) {
      return 0;
    }
    if (rest.size() - dataserver::kFrameHeaderBytes < length) return 0;
    const auto frame = rest.first(dataserver::kFrameHeaderBytes + length);
    rest = rest.subspan(frame.size());
    try {
      uint8_t version = 0;
      const auto message =
          dataserver::DecodePayload(frame.subspan(dataserver::kFrameHeaderBytes), &version);
      // Every accepted frame has one encoding in its wire version: writing it again gives the
      // same bytes.
      const auto again = dataserver::EncodeFrame(message, version);
      if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) std::abort();
    } catch (const dataserver::WireError&) {
    }
  }
  return 0;
}
