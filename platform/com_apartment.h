// Entering COM's single-threaded apartment on the calling thread for the rest of its life.
#pragma once

#include <system_error>

namespace platform {

// Windows: initialises COM on the calling thread as a single-threaded apartment and leaves it so
// (nothing undoes it). A thread that already belongs to an apartment, the multithreaded one
// included, keeps it. False only when COM cannot be used on the thread at all; `reason` receives
// why (error_text.h). POSIX: there is no COM; true.
bool EnterComApartment(std::error_code* reason = nullptr);

}  // namespace platform
