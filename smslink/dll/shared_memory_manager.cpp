// The shared memory manager's entries, found in borlndmm.dll when the library is loaded. The
// get-memory entry is imported too, so that the loader brings borlndmm.dll in with the library.
#include "smslink/dll/shared_memory_manager.h"

#include <windows.h>

#include <new>

#include "smslink/dll/borlndmm_entries.h"

extern "C" __declspec(dllimport) void* BORLNDMM_CALL
    ImportedGetMem(int32_t size) __asm__("@Borlndmm@SysGetMem$qqri");

namespace smslink::dll {
namespace {

template <typename Entry>
Entry Lookup(HMODULE module, const char* name) {
  // Through void*: FARPROC's own type says nothing about the entry's.
  return module != nullptr
             ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, name)))
             : nullptr;
}

class BorlndmmAllocator final : public HostAllocator {
 public:
  BorlndmmAllocator() {
    const HMODULE module = GetModuleHandleW(L"borlndmm.dll");
    get_ = Lookup<borlndmm::GetMem>(module, borlndmm::kGetMem);
    if (get_ == nullptr) get_ = &ImportedGetMem;
    free_ = Lookup<borlndmm::FreeMem>(module, borlndmm::kFreeMem);
  }

  void* Get(int32_t size) override {
    void* block = get_(size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }

  void Free(void* block) override {
    if (free_ != nullptr) free_(block);
  }

 private:
  borlndmm::GetMem get_ = nullptr;
  borlndmm::FreeMem free_ = nullptr;
};

// Built while the library is being loaded, before any export can run.
BorlndmmAllocator shared_memory;

}  // namespace

HostAllocator& SharedMemory() {
  return shared_memory;
}

}  // namespace smslink::dll
