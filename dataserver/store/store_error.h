// The error the store raises: a protocol error code and a message for the client.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dataserver {

class StoreError : public std::runtime_error {
 public:
  StoreError(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int32_t code() const { return code_; }

 private:
  int32_t code_;
};

}  // namespace dataserver
