#!/usr/bin/env bash
# Runs a Windows program of the win64 build under wine64: private prefix, code page 936, quiet.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# The Chinese locale gives the ANSI code page 936 (GBK), as on the target machines.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# No Mono or Gecko: nothing of ours needs them, and their installers would prompt.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
mkdir -p "$(dirname "$WINEPREFIX")"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # A lock keeps parallel first runs from initialising the prefix twice.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver -w
    fi
  ) 9>"$WINEPREFIX.lock"
fi

# Windows tests start Unix programs (our native servers, sqlite3) by leaving a shell script in this
# spool folder, which a loop here runs: Wine's own start of a Unix program now and then never
# returns. Gone with the Windows program.
spool=$(mktemp -d "${TMPDIR:-/tmp}/hrm-shell-XXXXXX")
export HRM_SHELL_SPOOL=$spool
wine "$@" &
wine_pid=$!
(
  while kill -0 "$wine_pid" 2>/dev/null; do
    for script in "$spool"/*.sh; do
      [ -f "$script" ] || continue
      mv "$script" "$script.run" && setsid sh "$script.run" </dev/null >/dev/null 2>&1 &
    done
    sleep 0.02
  done
) &
runner_pid=$!
trap 'kill "$wine_pid" "$runner_pid" 2>/dev/null' TERM INT HUP
status=0
wait "$wine_pid" || status=$?
kill "$runner_pid" 2>/dev/null
wait "$runner_pid" 2>/dev/null || true
rm -rf "$spool"
exit "$status"
