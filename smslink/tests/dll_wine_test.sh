#!/usr/bin/env bash
# SmsLink.dll under Wine: native modem simulators on pseudo-terminals become COM ports of the Wine
# prefix, and the test host calls the DLL's exports against them.
# Arguments: HOST_EXE SMSLINK_DLL_DIR BORLNDMM_DLL_DIR DEFAULT_NATIVE_BUILD
# The simulator is a native program: it is taken from $HRM_NATIVE_BUILD (else the default build).
set -u
host=$1
dll_dir=$2
borlndmm_dir=$3
native_build=${HRM_NATIVE_BUILD:-$4}
here=$(cd "$(dirname "$0")/../.." && pwd)
modemsim="$native_build/sim/modem/modemsim"
if [ ! -x "$modemsim" ]; then
  echo "SKIP: no native modem simulator at $modemsim (build the native preset first)"
  exit 77
fi
export WINEPREFIX=${WINEPREFIX:-$here/build/wineprefix}
work=$(mktemp -d)
pids=()
links=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for link in "${links[@]}"; do rm -f "$link"; done
  rm -rf "$work"
}
trap cleanup EXIT

# modem NAME COM OPTIONS...: a simulator whose pseudo-terminal is the prefix's port COM.
modem() {
  local name=$1 com=$2
  shift 2
  "$modemsim" --log "$work/$name.log" "$@" >"$work/$name.path" &
  pids+=($!)
  local port=""
  for _ in $(seq 100); do
    port=$(head -n 1 "$work/$name.path")
    [ -n "$port" ] && break
    sleep 0.05
  done
  [ -n "$port" ] || { echo "FAIL: simulator $name printed no device path"; exit 1; }
  mkdir -p "$WINEPREFIX/dosdevices"
  ln -sfn "$port" "$WINEPREFIX/dosdevices/$com"
  links+=("$WINEPREFIX/dosdevices/$com")
}

abc=0891683109000000F0040D91682143658709F100085211514120322306006100620063
chinese=0891683109000000F0040D91683108108300F00008521151412032230A4F60597DFF0C4E16754C
bad=${abc:0:60}X${abc:61}
# 8-bit messages from the same sender and time whose user data are the octets FROM to FROM+127.
eight_bit() {
  printf '0891683109000000F0040D91682143658709F1000452115141203223'
  printf '80'  # user-data length: 128 octets
  for ((octet = $1; octet < $1 + 128; ++octet)); do printf '%02X' "$octet"; done
}
modem ready com41 --capacity 2 --slot 1 "$chinese" --slot 2 "$abc"
modem badpdu com42 --capacity 3 --slot 1 "$abc" --slot 2 "$bad" --slot 3 "$abc"
modem hangup com43 --capacity 2 --slot 1 "$abc" --slot 2 "$chinese" --hang-up AT+CMGR=2
modem eightbit com44 --capacity 2 --slot 1 "$(eight_bit 0)" --slot 2 "$(eight_bit 128)"
modem silent com45 --capacity 999 --slot 1 "$abc" --fall-silent 'AT+CPMS="SM"'
modem silentafterone com46 --capacity 999 --slot 1 "$abc" --slot 2 "$abc" --fall-silent AT+CMGD=1

windows_dir() { echo "Z:${1//\//\\}"; }
WINEPATH="$(windows_dir "$dll_dir");$(windows_dir "$borlndmm_dir")" \
  SMSLINK_READY_PORT=COM41 SMSLINK_BAD_PDU_PORT=COM42 SMSLINK_HANG_UP_PORT=COM43 \
  SMSLINK_EIGHT_BIT_PORT=COM44 SMSLINK_SILENT_PORT=COM45 SMSLINK_SILENT_AFTER_ONE_PORT=COM46 \
  "$here/scripts/wine-run.sh" "$host"
status=$?

# What the ready modem received of the Chinese message: its ANSI text went out as UCS2.
want=$'AT+CMGS=24\r0011000B813108108300F00008A70A4F60597DFF0C4E16754C\x1a'
if ! grep -qF "$want" "$work/ready.log"; then
  echo "FAIL: the modem did not receive the Chinese message as UCS2"
  od -c "$work/ready.log" | head -n 20
  status=1
fi
exit "$status"
