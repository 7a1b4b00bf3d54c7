// borlndmm.dll as the library's allocator for the strings it shares with its host.
#pragma once

#include "smslink/host_string.h"

namespace smslink::dll {

// Looked up by name when the library is loaded. Get throws std::bad_alloc when the manager is
// missing or out of memory, so that no string is ever written through a null pointer.
HostAllocator& SharedMemory();

}  // namespace smslink::dll
