#!/usr/bin/env bash
# leftover-processes.sh lists the run's own servers, databases and Wine programs still running,
# found by the run's marker, and no process of another run or of another kind.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
source "$here/tests/support/script_checks.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
for name in dataserver postgres helper; do cp "$(command -v sleep)" "$work/$name"; done
marker="test-$$"

start() {  # start MARKER PROGRAM [ARGV0]: a sleeper of that name, its id kept in `pid`
  if [ -n "${3:-}" ]; then
    HRM_TEST_RUN=$1 bash -c 'exec -a "$0" "$1" 60' "$3" "$2" &
  else
    HRM_TEST_RUN=$1 "$2" 60 &
  fi
  pid=$!
  pids+=("$pid")
}
start "$marker" "$work/dataserver"
ours_server=$pid
start "$marker" "$work/postgres"
ours_database=$pid
start "$marker" "$work/helper" 'C:\hrm\PunchFetchSvc.exe'
ours_wine_program=$pid
start "$marker" "$work/helper"
start "another-run" "$work/dataserver"
sleep 0.3

listed=$(bash "$here/scripts/leftover-processes.sh" "$marker" | awk '{ print $1 }' | sort -n)
expected=$(printf '%s\n' "$ours_server" "$ours_database" "$ours_wine_program" | sort -n)
expect "the run's leftovers" "$expected" "$listed"
expect "another marker" "" "$(bash "$here/scripts/leftover-processes.sh" "no-such-run")"

echo "$failures failed"
[[ $failures == 0 ]]
