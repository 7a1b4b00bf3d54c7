// The download programs' start, in the order the user sees it: the start-up check first.
#include "attendance/download_program.h"

namespace attendance {

std::unique_ptr<DownloadProgram> DownloadProgram::Start(DataModuleHost& host,
                                                        const SysUserValues& user,
                                                        CyclePolicy policy,
                                                        const MakeCycleParts& make_parts,
                                                        DownloadClock* clock) {
  // The constructor is private, so std::make_unique cannot reach it. The heap object matters too:
  // the presenter keeps references to its members, and they hold while the unique_ptr changes
  // hands.
  std::unique_ptr<DownloadProgram> program(new DownloadProgram(host, user));
  // Set before make_parts runs, so the parts and the presenter share one clock.
  if (clock != nullptr) program->clock_ = clock;
  if (!program->dllDM_.DataModuleCreate()) return nullptr;
  const CycleParts parts = make_parts(*program->clock_);
  program->presenter_.emplace(program->dllDM_, program->store_, parts.terminal, parts.view,
                              *program->clock_, host.ProgramFolder(), policy);
  return program;
}

}  // namespace attendance
