// A substitute of borlndmm.dll for tests: the shared memory manager's three entries over the C
// heap, with a count of the blocks still allocated so that tests can see every string freed.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "smslink/dll/borlndmm_entries.h"

namespace {

std::atomic<int32_t> live_blocks{0};

}  // namespace

extern "C" {

void* BORLNDMM_CALL SysGetMem(int32_t size) {
  void* block = size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr;
  if (block != nullptr) ++live_blocks;
  return block;
}

int32_t BORLNDMM_CALL SysFreeMem(void* block) {
  if (block == nullptr) return 1;
  std::free(block);
  --live_blocks;
  return 0;
}

void* BORLNDMM_CALL SysReallocMem(void* block, int32_t size) {
  if (block == nullptr) return SysGetMem(size);
  void* moved = std::realloc(block, static_cast<size_t>(size));
  return moved;
}

int32_t SubstituteLiveBlocks() {
  return live_blocks;
}

}  // extern "C"
