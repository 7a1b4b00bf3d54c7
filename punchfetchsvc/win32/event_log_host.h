// The data module's host in the download service: no desktop to show a box on, so the start-up
// texts go to the event log under the service's name (and to standard error on a console);
// RelayHub.exe is started without an owner; a failed start ends the service by ServiceStart's
// result.
#pragma once

#include <string>

#include "attendance/disk_host.h"

namespace punchfetchsvc {

class EventLogHost final : public attendance::DiskHost {
 public:
  explicit EventLogHost(bool console) : console_(console) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  void EndProgram() override {}

 private:
  bool console_;
};

}  // namespace punchfetchsvc
