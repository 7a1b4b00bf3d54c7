// How the tray program's download cycle and the service's differ; everything else is shared.
#pragma once

namespace attendance {

struct CyclePolicy {
  // Opens the database link before the select when it is down (the service relies on its
  // components reopening it on the first command instead).
  bool connects_before_select;
  // Disables the timer (and button) at the very start of every cycle; otherwise only once a due
  // device was found, so a cycle with nothing due leaves the timer running.
  bool disables_before_select;
  // Waits 200 ms with the window answering after the terminal's link is closed and after the
  // device's handling.
  bool waits;
  // The completion line ends with "..." after the count.
  bool completion_ellipsis;
  // Runs the attendance recalculation when a punch was stored correctly.
  bool recalculates;
  // Closes the database link at the end of every cycle past the link check.
  bool closes_link;
};

// PunchFetch, the tray program.
inline constexpr CyclePolicy kTrayCycle{.connects_before_select = true,
                                        .disables_before_select = true,
                                        .waits = true,
                                        .completion_ellipsis = false,
                                        .recalculates = true,
                                        .closes_link = true};

// PunchFetchSvc and the Linux download service.
inline constexpr CyclePolicy kServiceCycle{.connects_before_select = false,
                                           .disables_before_select = false,
                                           .waits = false,
                                           .completion_ellipsis = true,
                                           .recalculates = false,
                                           .closes_link = false};

}  // namespace attendance
