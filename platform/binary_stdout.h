// Standard output that passes bytes through unchanged (Windows would turn LF into CR LF).
#pragma once

namespace platform {

void SetStdoutBinary();

}  // namespace platform
