// Standard output in binary mode for the C runtime of Windows builds.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/binary_stdout.h"

namespace platform {

void SetStdoutBinary() {
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
}

}  // namespace platform
