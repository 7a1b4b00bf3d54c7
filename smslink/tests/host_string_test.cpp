// The host's reference-counted strings: layout, references added and dropped, constants, and
// that every block made is freed exactly once.
#include "smslink/host_string.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

namespace smslink {
namespace {

// Checks the count, length and characters that make up a host string, and what each helper does to
// the count. CountingAllocator backs every test: it records the blocks handed out, so a block
// freed twice or through a wrong pointer fails in Free, and one left over fails in its destructor.
// Each test declares it first, so it outlives the held strings that still give references back.
class CountingAllocator : public HostAllocator {
 public:
  ~CountingAllocator() override { EXPECT_TRUE(live.empty()); }
  void* Get(int32_t size) override {
    void* block = std::malloc(static_cast<size_t>(size));
    live.insert(block);
    return block;
  }
  void Free(void* block) override {
    EXPECT_EQ(live.erase(block), 1u);
    std::free(block);
  }
  std::set<void*> live;
};

int32_t Count(const char* s) {
  int32_t count;
  std::memcpy(&count, s - 8, sizeof count);
  return count;
}

TEST(HostString, LayoutIsCountLengthCharactersNul) {
  CountingAllocator memory;
  char* s = MakeHostString("abc", memory);
  int32_t header[2];
  std::memcpy(header, s - 8, sizeof header);
  EXPECT_EQ(header[0], 1);
  EXPECT_EQ(header[1], 3);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(HostText(s), "abc");
  DropHostReference(s, memory);
}

TEST(HostString, EmptyIsTheNullPointer) {
  CountingAllocator memory;
  EXPECT_EQ(MakeHostString("", memory), nullptr);
  EXPECT_EQ(HostText(nullptr), "");
  AddHostReference(nullptr);
  DropHostReference(nullptr, memory);
  EXPECT_TRUE(memory.live.empty());
}

TEST(HostString, HeldArgumentKeepsTheCallersReference) {
  CountingAllocator memory;
  char* s = MakeHostString("COM1", memory);
  {
    // Construction adds a reference and the end of the inner scope drops it, so the count goes 1,
    // 2, 1 and the caller still owns the string.
    HeldHostString held(s, memory);
    EXPECT_EQ(Count(s), 2);
    EXPECT_EQ(held.Text(), "COM1");
  }
  EXPECT_EQ(Count(s), 1);
  DropHostReference(s, memory);
  EXPECT_TRUE(memory.live.empty());
}

TEST(HostString, ConstantsAreNeverCountedNorFreed) {
  CountingAllocator memory;
  struct {
    int32_t count = -1;
    int32_t length = 4;
    char text[5] = "COM1";
  } constant;
  { HeldHostString held(constant.text, memory); }
  DropHostReference(constant.text, memory);
  EXPECT_EQ(constant.count, -1);
}

TEST(HostString, AssignDropsTheOldTextAndHandsOverTheNew) {
  CountingAllocator memory;
  char* variable = MakeHostString("old", memory);
  char* shared = variable;
  AddHostReference(shared);  // another holder of the same text
  // Two holders share the old text, so this takes its count from 2 to 1 and frees nothing.
  // Assigning the empty text below then frees the new block and leaves null.
  AssignHostString(variable, "new text", memory);
  EXPECT_EQ(HostText(variable), "new text");
  EXPECT_EQ(Count(variable), 1);
  EXPECT_EQ(Count(shared), 1);
  AssignHostString(variable, "", memory);
  EXPECT_EQ(variable, nullptr);
  DropHostReference(shared, memory);
  EXPECT_TRUE(memory.live.empty());
}

}  // namespace
}  // namespace smslink
