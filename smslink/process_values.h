// The SMS library's process-wide values and the host hook its calls share.
#pragma once

#include <cstdint>
#include <functional>

namespace smslink {

// Zero when the library is loaded; each keeps its last value from one call to the next.
struct ProcessValues {
  int32_t SmsMode = 0;
  int32_t TimerTicks = 0;
  bool WaitingForOk = false;
  bool OkReceived = false;
  // Reference of the last concatenated message sent, so that parts of two texts never mix.
  uint8_t ConcatReference = 0;
};

// One pass of the calling thread's message queue: lets the host's windows keep responding while a
// call waits. Empty where there is no queue.
using MessagePump = std::function<void()>;

}  // namespace smslink
