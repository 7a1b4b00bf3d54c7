// The server port of a settings text, read as both upgrade deliverables read it.
#pragma once

#include <cstdint>
#include <string>

namespace upgrade {

// Decimal text, or hexadecimal after 0x or 0X, with at most one sign; anything else, the empty
// text included, and values beyond 32 bits give `fallback`.
int32_t PortFromText(const std::string& text, int32_t fallback);

}  // namespace upgrade
