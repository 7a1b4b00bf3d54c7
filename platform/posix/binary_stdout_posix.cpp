// POSIX standard output has no text mode: nothing to do.
#include "platform/binary_stdout.h"

namespace platform {

void SetStdoutBinary() {}

}  // namespace platform
