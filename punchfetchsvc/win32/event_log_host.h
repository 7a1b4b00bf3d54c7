// The data module's host in the download service: no desktop to show a box on, so the start-up
// texts go to the event log under the service's name (and to standard error on a console);
// RelayHub.exe is started without an owner; the end of the program is a flag for the service.
#pragma once

#include <string>

#include "punchfetch/disk_host.h"

namespace punchfetchsvc {

class EventLogHost final : public punchfetch::DiskHost {
 public:
  explicit EventLogHost(bool console) : console_(console) {}

  void ShowErrorBox(const std::string& text, const std::string& caption) override;
  bool ShellOpen(const std::string& path) override;
  void EndProgram() override { ended_ = true; }

  bool Ended() const { return ended_; }

 private:
  bool console_;
  bool ended_ = false;
};

}  // namespace punchfetchsvc
