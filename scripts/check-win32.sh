#!/usr/bin/env bash
# Checks the win32 deliverables: 32-bit PE files, exports and ordinals as host programs import them,
# and imports only from DLLs every Windows has (the mingw runtime is linked in statically).
# Prints one line per artifact, "ok NAME" or "FAIL NAME: reason"; exits non-zero on any failure.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/win32}
objdump=i686-w64-mingw32-objdump
allowed='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comctl32|comdlg32|ws2_32|mswsock|msvcrt|bcrypt|odbc32|avicap32|winmm|version|shlwapi|uuid|rpcrt4|crypt32|iphlpapi|borlndmm)\.dll$'
status=0

while read -r path exports; do
  [[ -z "$path" || "$path" == \#* ]] && continue
  # A name with the version in it is given as a pattern.
  # shellcheck disable=SC2206
  matches=("$build"/$path)
  file=${matches[0]}
  name=$(basename "$file")
  if [ ! -f "$file" ]; then
    echo "FAIL $name: missing ($file)"; status=1; continue
  fi
  dump=$($objdump -p "$file" 2>&1)
  if ! grep -q 'file format pei-i386' <<<"$dump"; then
    echo "FAIL $name: not a 32-bit PE file"; status=1; continue
  fi
  bad=$(grep -oP '^\s+DLL Name: \K\S+' <<<"$dump" | tr 'A-Z' 'a-z' | grep -vE "$allowed" | tr '\n' ' ')
  if [ -n "$bad" ]; then
    echo "FAIL $name: imports $bad"; status=1; continue
  fi
  # "NAME@ORDINAL" for every export: objdump lists names by index from the ordinal base.
  actual=$(awk '/Ordinal Base/ { base = $NF }
                /^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                on && /^\s*$/ { on = 0 }
                on { gsub(/[\[\]]/, " "); print $2 "@" base + $1 }' <<<"$dump")
  missing=""
  for export in $exports; do
    grep -qx "$export" <<<"$actual" || missing+="$export "
  done
  if [ -n "$missing" ]; then
    echo "FAIL $name: exports missing or misnumbered: $missing"; status=1; continue
  fi
  echo "ok $name"
done < "$here/scripts/win32-artifacts.txt"
exit $status
