#!/bin/bash
# terminal-sim as a whole program: check, show and find, exit statuses and error lines.
set -u
# shellcheck source=tests/support/script_checks.sh
source "$(dirname "$0")/../../../tests/support/script_checks.sh"
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf '%s\n' '[link]' 'type = TCP/IP' 'address = 192.168.1.201' 'port = 4370' '[terminal]' \
  'machine = 5' '[punches]' '10025 2012-06-05 07:58:13' '"" 2012-06-05 08:00:00' >"$dir/t5.ini"
printf '[link]\ntype = USB\n[terminal]\nmachine = 3\nenrolment = number\n' >"$dir/usb.ini"
printf '[link]\ntype = GPRS\n' >"$dir/bad.txt"

out=$("$tool" check "$dir/t5.ini" "$dir/usb.ini" 2>&1); status=$?
expect "check good" "0" "$status"
expect "check good lines" "$dir/t5.ini: ok, TCP/IP 192.168.1.201 port 4370, machine 5, text enrolment, 2 punches
$dir/usb.ini: ok, USB, machine 3, number enrolment, 0 punches" "$out"

out=$("$tool" check "$dir/bad.txt" "$dir/t5.ini" 2>&1 >/dev/null); status=$?
expect "check bad status" "2" "$status"
expect "check bad line" "terminal-sim: $dir/bad.txt:2: type must be RS232/RS485, TCP/IP or USB, not 'GPRS'" "$out"

out=$("$tool" check "$dir/missing.ini" 2>&1); status=$?
expect "check missing" "2 terminal-sim: $dir/missing.ini: cannot be opened for reading" "$status $out"

"$tool" show "$dir/t5.ini" >"$dir/shown.ini"; status=$?
expect "show status" "0" "$status"
expect "show reads back" "$("$tool" show "$dir/t5.ini")" "$("$tool" show "$dir/shown.ini")"
expect "show punch" '"10025" 2012-06-05 07:58:13' "$(grep 10025 "$dir/shown.ini")"
rm "$dir/shown.ini"

out=$("$tool" find "$dir" --type TCP/IP --address 192.168.1.201 --port 4370); status=$?
expect "find network" "0 $dir/t5.ini" "$status $out"
out=$("$tool" find "$dir" --type USB --machine 3); status=$?
expect "find usb" "0 $dir/usb.ini" "$status $out"
out=$("$tool" find "$dir" --type USB --machine 4); status=$?
expect "find none" "1 no terminal answers" "$status $out"
"$tool" find "$dir" --type GPRS >/dev/null 2>&1; status=$?
expect "find bad type" "2" "$status"
cp "$dir/usb.ini" "$dir/usb2.ini"
out=$("$tool" find "$dir" --type USB --machine 3 2>&1); status=$?
expect "find clash" "2 terminal-sim: $dir/usb.ini and $dir/usb2.ini both answer USB machine 3" "$status $out"

# serve refuses what it cannot serve before it listens: status, first error line.
mkdir "$dir/empty" "$dir/two"
cp "$dir/usb.ini" "$dir/two/a.ini"
cp "$dir/usb.ini" "$dir/two/b.ini"
while IFS='|' read -r name args expected; do
  # shellcheck disable=SC2086
  timeout 10 "$tool" serve $args >/dev/null 2>"$dir/serve.err"; status=$?
  expect "serve $name" "2 $expected" "$status $(head -n 1 "$dir/serve.err")"
done <<CASES
nothing to serve||terminal-sim: serve wants FILE or --folder DIR
empty folder|--folder $dir/empty|terminal-sim: $dir/empty holds no terminal files (*.ini)
ports beyond the range|--folder $dir/two --listen 127.0.0.1:65535|terminal-sim: --listen: 2 terminals from port 65535 go beyond port 65535
bad listen|--listen nonsense $dir/t5.ini|terminal-sim: --listen wants ADDRESS:PORT, got "nonsense"
file and folder|$dir/t5.ini --folder $dir/two|FILE excludes --folder
CASES

out=$("$tool" --help); status=$?
expect "help" "0" "$status"
[[ "$out" == *check*show*find* ]] || { echo "FAIL help lists the commands"; failures=$((failures + 1)); }

exit $((failures > 0))
