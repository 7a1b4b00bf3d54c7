// The host's reference-counted single-byte strings, as they cross the library boundary: a pointer
// to the first character, the 32-bit length in the 4 bytes before it, a 32-bit signed reference
// count in the 4 bytes before that (-1: a constant, never freed), a NUL after the last character;
// the empty string is a null pointer. Host and library allocate them through one shared manager.
#pragma once

#include <cstdint>
#include <string_view>

namespace smslink {

// The memory manager that host and library share.
class HostAllocator {
 public:
  virtual ~HostAllocator() = default;
  virtual void* Get(int32_t size) = 0;
  virtual void Free(void* block) = 0;
};

// The characters of a host string (empty for the null pointer).
std::string_view HostText(const char* s);

// A new string with one reference (the caller's); the null pointer for empty text.
char* MakeHostString(std::string_view text, HostAllocator& memory);

void AddHostReference(const char* s);
// Frees the string when its last reference goes.
void DropHostReference(const char* s, HostAllocator& memory);

// The library's reference to an argument for the length of a call.
class HeldHostString {
 public:
  HeldHostString(const char* s, HostAllocator& memory);
  ~HeldHostString();
  HeldHostString(const HeldHostString&) = delete;
  HeldHostString& operator=(const HeldHostString&) = delete;

  std::string_view Text() const { return HostText(s_); }

 private:
  const char* s_;
  HostAllocator& memory_;
};

// Drops the variable's reference to its old text and makes it hold `text`.
void AssignHostString(char*& variable, std::string_view text, HostAllocator& memory);

}  // namespace smslink
