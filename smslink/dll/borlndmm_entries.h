// The entries of borlndmm.dll, the memory manager a host and its libraries share, by their
// exported names; 32-bit builds call them with the register convention (EAX, EDX, ECX).
#pragma once

#include <cstdint>

#if defined(__i386__)
#define BORLNDMM_CALL __attribute__((regparm(3)))
#else
#define BORLNDMM_CALL
#endif

namespace borlndmm {

inline constexpr char kGetMem[] = "@Borlndmm@SysGetMem$qqri";
inline constexpr char kFreeMem[] = "@Borlndmm@SysFreeMem$qqrpv";
inline constexpr char kReallocMem[] = "@Borlndmm@SysReallocMem$qqrpvi";

using GetMem = void*(BORLNDMM_CALL*)(int32_t size);
// 0 when the block was freed.
using FreeMem = int32_t(BORLNDMM_CALL*)(void* block);
using ReallocMem = void*(BORLNDMM_CALL*)(void* block, int32_t size);

}  // namespace borlndmm
