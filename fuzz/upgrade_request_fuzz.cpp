// Arbitrary bytes as a stream of upgrade requests through the server's reading and name checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "upgrade_server/request.h"
#include "upgrade_server/served_name.h"

namespace {

using upgrade_server::Command;

// A name the check lets through must not be able to climb out of the root.
void CheckConfined(const std::string& name) {
  if (!upgrade_server::IsConfinedName(name)) return;
  if (name.empty() || name[0] == '\\' || name[0] == '/' || name.find(':') != std::string::npos)
    std::abort();
  const std::string padded = "\\" + name + "\\";
  for (const char* climb : {"\\..\\", "/../", "\\../", "/..\\"})
    if (padded.find(climb) != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  // Requests follow one another on a connection; the first bad one ends it, as in the server.
  while (rest.size() >= upgrade_server::kRequestPrefixBytes) {
    size_t length = 0;
    try {
      length = upgrade_server::RequestBodyLength(rest.first<upgrade_server::kRequestPrefixBytes>());
    } catch (const upgrade_server::RequestError&) {
      return 0;
    }
    if (length < 1 || length > upgrade_server::kMaxRequestBody) std::abort();
    rest = rest.subspan(upgrade_server::kRequestPrefixBytes);
    if (rest.size() < length) return 0;
    const auto body = rest.first(length);
    rest = rest.subspan(length);
    try {
      const upgrade_server::Request request = upgrade_server::ParseRequestBody(body);
      // The request read must be exactly the bytes sent.
      if (static_cast<uint8_t>(request.command) != body[0]) std::abort();
      if (request.name.size() != length - 1) std::abort();
      if (request.name.compare(0, std::string::npos, reinterpret_cast<const char*>(body.data()) + 1,
                               length - 1) != 0)
        std::abort();
      if (request.command == Command::kSendList && !request.name.empty()) std::abort();
      CheckConfined(request.name);
    } catch (const upgrade_server::RequestError&) {
      return 0;
    }
  }
  return 0;
}
