// Entering COM's single-threaded apartment on the calling thread: for a scope or for good.
#pragma once

#include <system_error>

namespace platform {

// What a thread's apartment must serve: COM objects alone, or also OLE's embedding of a visible
// control (in-place activation, which needs OLE's own set-up on top of COM's).
enum class ComUse { kObjects, kEmbedding };

// Windows: the calling thread joins a single-threaded apartment, as ActiveX controls expect, and
// leaves it on destruction. COM objects must be created, used and released on that thread while
// the apartment lives, so declare it before them. A thread already in the multithreaded
// apartment stays there: COM objects are usable, nothing is left, but OLE's embedding is not.
// POSIX: there is no COM; usable.
class ComApartment {
 public:
  explicit ComApartment(ComUse use = ComUse::kObjects);
  ~ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

  // True when COM can be used on this thread; otherwise `Reason()` says why (error_text.h).
  bool Usable() const { return !reason_; }
  const std::error_code& Reason() const { return reason_; }

 private:
  // Only Windows has an entry to undo.
  [[maybe_unused]] ComUse use_;
  [[maybe_unused]] bool entered_ = false;  // this object's entry is undone on destruction
  std::error_code reason_;
};

// As ComApartment(ComUse::kObjects) for the rest of the thread's life (nothing undoes it), for a
// thread whose caller goes on using COM after we return. False only when COM cannot be used on
// the thread at all; `reason` receives why.
bool EnterComApartment(std::error_code* reason = nullptr);

}  // namespace platform
