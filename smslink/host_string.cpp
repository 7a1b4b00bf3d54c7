// Reference counting, reading and making of the host's single-byte strings.
#include "smslink/host_string.h"

#include <atomic>
#include <cstring>

namespace smslink {
namespace {

// Works from the pointer to the first character, stepping back to the header for count and length;
// making a string sets the count to 1, and dropping the last reference frees the block.
constexpr int32_t kConstant = -1;
constexpr size_t kHeader = 8;

int32_t* CountOf(const char* s) {
  return reinterpret_cast<int32_t*>(const_cast<char*>(s) - kHeader);
}

}  // namespace

std::string_view HostText(const char* s) {
  if (s == nullptr) return {};
  int32_t length = 0;
  std::memcpy(&length, s - 4, sizeof length);
  // A zero or negative length reads as empty.
  return length > 0 ? std::string_view(s, static_cast<size_t>(length)) : std::string_view();
}

char* MakeHostString(std::string_view text, HostAllocator& memory) {
  if (text.empty()) return nullptr;
  // For "abc" this is 8 + 3 + 1 = 12 bytes.
  auto* block = static_cast<char*>(memory.Get(static_cast<int32_t>(kHeader + text.size() + 1)));
  const int32_t header[2] = {1, static_cast<int32_t>(text.size())};
  std::memcpy(block, header, sizeof header);
  std::memcpy(block + kHeader, text.data(), text.size());
  block[kHeader + text.size()] = '\0';
  return block + kHeader;
}

void AddHostReference(const char* s) {
  if (s == nullptr) return;
  std::atomic_ref<int32_t> count(*CountOf(s));
  if (count.load() != kConstant) ++count;
}

void DropHostReference(const char* s, HostAllocator& memory) {
  if (s == nullptr) return;
  std::atomic_ref<int32_t> count(*CountOf(s));
  if (count.load() == kConstant) return;
  // Free needs the start of the block, which is the count's address, not `s`.
  if (--count == 0) memory.Free(CountOf(s));
}

HeldHostString::HeldHostString(const char* s, HostAllocator& memory) : s_(s), memory_(memory) {
  AddHostReference(s_);
}

HeldHostString::~HeldHostString() {
  DropHostReference(s_, memory_);
}

void AssignHostString(char*& variable, std::string_view text, HostAllocator& memory) {
  char* const old = variable;
  // Made before the old string is dropped, so `text` may point into it, and a throwing Get leaves
  // the variable unchanged.
  variable = MakeHostString(text, memory);
  DropHostReference(old, memory);
}

}  // namespace smslink
