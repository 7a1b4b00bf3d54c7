// The terminal calls of one download in the documented order, for the tests that compare what a
// terminal or the SDK received with it.
#pragma once

#include <string>
#include <vector>

namespace attendance::testing {

// The calls of one download: the open, the start, what `reading` holds, the clear when asked,
// the end.
inline std::vector<std::string> DownloadCalls(const std::string& open, int machine,
                                              const std::vector<std::string>& reading,
                                              bool cleared) {
  const std::string m = std::to_string(machine);
  std::vector<std::string> calls = {open, "PostConnectCall(" + m + ", 65535)",
                                    "SetDeviceEnabled(" + m + ", false)",
                                    "ReadStatus(" + m + ", 6)"};
  calls.insert(calls.end(), reading.begin(), reading.end());
  if (cleared) calls.push_back("ClearAttendanceLog(" + m + ")");
  for (const std::string& call : {"PostDownloadCall(" + m + ")",
                                  "SetDeviceEnabled(" + m + ", true)", std::string("CloseLink()")})
    calls.push_back(call);
  return calls;
}

// Loading and reading `records` records with `next` (one more call finds none left).
inline std::vector<std::string> Reads(int machine, const std::string& next, int records) {
  const std::string m = std::to_string(machine);
  std::vector<std::string> calls = {"LoadAttendanceLog(" + m + ")", "UsesTextEnrolment(" + m + ")"};
  for (int i = 0; i <= records; ++i) calls.push_back(next + "(" + m + ")");
  return calls;
}

}  // namespace attendance::testing
