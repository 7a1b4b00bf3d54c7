// A trace of where a test is, for runs that stall inside a call that no limit of ours covers.
#pragma once

#include <string>

namespace test_support {

// Writes "[step <milliseconds since the first step>] what" to standard output at once: a stalled
// run's log ends with the step it was in.
void Step(const std::string& what);

}  // namespace test_support
