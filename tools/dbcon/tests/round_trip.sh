#!/usr/bin/env bash
# dbcon write then show; the password comes from standard input and never appears in clear.
# shellcheck source=tools/dbcon/tests/lib.sh
source "$(dirname "$0")/lib.sh"

file=$SCRATCH/dbcon.dll
password='Pa55-secret'
printf '%s\r\n' "$password" |
  "$DBCON" write --address 192.168.1.20 --port 8008 --idle-minutes 15 "$file" \
    >"$SCRATCH/write.out" 2>&1 || fail "write: exit status $?"
[[ $(stat -c %s "$file") -eq 614 ]] || fail "written file is not 614 bytes"
[[ ! -e $file.tmp ]] || fail "temporary file left behind"
"$DBCON" show "$file" >"$SCRATCH/show.out" 2>&1 || fail "show: exit status $?"
printf 'address: 192.168.1.20\nport: 8008\npassword: set\nidle minutes: 15\n' |
  cmp -s - "$SCRATCH/show.out" || fail "show printed: $(cat "$SCRATCH/show.out")"
for where in "$file" "$SCRATCH/write.out" "$SCRATCH/show.out"; do
  ! grep -aqF "$password" "$where" || fail "password in clear in $where"
done

# The password field deciphers with openssl to the line without its CR LF, zero-padded.
length=$(od -An -tu1 -j402 -N1 "$file" | tr -d ' ')
dd if="$file" bs=1 skip=403 count="$length" status=none | xxd -r -p |
  openssl enc -d -des-ecb -nopad -K "$DEFAULT_KEY_HEX" -provider legacy -provider default |
  tr -d '\0' >"$SCRATCH/password"
[[ $(cat "$SCRATCH/password") == "$password" ]] || fail "password field does not decipher"

# Unused room is written as zeros: the idle-minutes field "15" leaves 8 zero bytes.
[[ $(tail -c 8 "$file" | xxd -p) == 0000000000000000 ]] || fail "unused room not zeroed"

# An empty line stores an empty password field; rewriting replaces the file.
printf '\n' | "$DBCON" write --address 服务器 --port 1 --idle-minutes 0 "$file"
[[ $(od -An -tu1 -j402 -N1 "$file" | tr -d ' ') -eq 0 ]] || fail "empty password not an empty field"
expect_show "no password" "address: 服务器
port: 1
password: none
idle minutes: 0" "$DBCON" show "$file"

# Refused writes leave the old file as it was and no temporary file.
cp "$file" "$SCRATCH/before"
long_address=$(printf 'h%.0s' {1..97})
expect_failure "address too long" \
  "$DBCON" write --address "$long_address" --port 1 --idle-minutes 0 "$file" <<<"pw"
expect_failure "no password line" \
  "$DBCON" write --address a --port 1 --idle-minutes 0 "$file" </dev/null
expect_usage_error "port 0" "$DBCON" write --address a --port 0 --idle-minutes 0 "$file" <<<"pw"
expect_usage_error "port 65536" "$DBCON" write --address a --port 65536 --idle-minutes 0 "$file" <<<"pw"
expect_usage_error "negative idle" "$DBCON" write --address a --port 1 --idle-minutes -1 "$file" <<<"pw"
expect_usage_error "password option" \
  "$DBCON" write --address a --port 1 --idle-minutes 0 --password pw "$file" </dev/null
expect_failure "unwritable folder" \
  "$DBCON" write --address a --port 1 --idle-minutes 0 "$SCRATCH/missing/dbcon.dll" <<<"pw"
cmp -s "$file" "$SCRATCH/before" || fail "refused write changed the file"
[[ ! -e $file.tmp ]] || fail "temporary file left behind"

# Help for the tool and each subcommand; no subcommand is a usage error.
for args in "--help" "write --help" "show --help"; do
  # shellcheck disable=SC2086
  "$DBCON" $args | grep -q "Usage\|usage" || fail "no help for: $args"
done
expect_usage_error "no subcommand" "$DBCON"

echo "round trip: ok"
