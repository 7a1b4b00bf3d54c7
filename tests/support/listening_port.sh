# The port of a started server: what it printed as "listening on ADDRESS:PORT" into a file, read
# by tests and scripts alike.
# shellcheck shell=bash

# listening_port FILE: waits up to ten seconds for the line and prints its port, or nothing when
# the line does not come.
listening_port() {
  local _
  for _ in $(seq 100); do
    grep -q '^listening on' "$1" 2>/dev/null && break
    sleep 0.1
  done
  sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$1"
}
