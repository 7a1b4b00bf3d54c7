#!/usr/bin/env bash
# Lists the servers, simulators, databases and Wine processes still running that a test run
# started: those whose environment carries HRM_TEST_RUN=MARKER. One line each: pid, name, command
# line. Prints nothing when none is left.
set -uo pipefail
marker=${1:?usage: leftover-processes.sh MARKER}
names='^(dataserver|upgrade-server|terminal-sim|punchfetchsvc|modemsim|postgres|wine.*)$'
for dir in /proc/[0-9]*; do
  pid=${dir#/proc/}
  [ "$pid" = $$ ] && continue
  # Another user's processes are unreadable: none of them is the run's.
  { tr '\0' '\n' <"$dir/environ"; } 2>/dev/null | grep -qxF "HRM_TEST_RUN=$marker" || continue
  name=$({ cat "$dir/comm"; } 2>/dev/null) || continue
  command=$({ tr '\0' ' ' <"$dir/cmdline"; } 2>/dev/null)
  first=${command%% *}
  if [[ $name =~ $names || ${first,,} == *.exe ]]; then
    echo "$pid $name ${command% }"
  fi
done
