#!/usr/bin/env bash
# dbcon show refuses unusable files with one line on stderr and exit status 2.
# shellcheck source=tools/dbcon/tests/lib.sh
source "$(dirname "$0")/lib.sh"

address=$(des_hex "$DEFAULT_KEY_HEX" 10.0.0.5)
port=$(des_hex "$DEFAULT_KEY_HEX" 8008)
file=$SCRATCH/dbcon.dll

check() {  # NAME REASON: show of $file fails with "dbcon: FILE: REASON"
  expect_failure "$1" "$DBCON" show "$file"
  [[ $(cat "$SCRATCH/err") == "dbcon: $file: $2" ]] || fail "$1: stderr: $(cat "$SCRATCH/err")"
}

make_record "$file" "$address" "$port" "" 0
head -c 613 "$file" >"$SCRATCH/short" && mv "$SCRATCH/short" "$file"
check "short file" "file of 613 bytes is shorter than the 614-byte record"

: >"$file"
check "empty file" "file of 0 bytes is shorter than the 614-byte record"

make_record "$file" "$address" "$port" "" 0 0=201
check "address length 201" "server address field length 201 exceeds its room of 200"
make_record "$file" "$address" "$port" "" 0 402=201
check "password length 201" "password field length 201 exceeds its room of 200"
make_record "$file" "$address" "$port" "" 0 603=11
check "idle length 11" "idle minutes field length 11 exceeds its room of 10"

make_record "$file" "$address" "${port:0:15}G" "" 0
check "non-hex port" "server port field: Error: not a Hex String"
make_record "$file" "$address" "$(des_hex "$DEFAULT_KEY_HEX" 80x0)" "" 0
check "non-decimal port" "server port is not a decimal integer"
make_record "$file" "$address" "$(des_hex "$DEFAULT_KEY_HEX" 70000)" "" 0
check "port out of range" "server port is out of range"
make_record "$file" "$address" "$port" "" 1x
check "non-decimal idle minutes" "idle minutes is not a decimal integer"

rm "$file"
check "missing file" "cannot be opened for reading"

echo "bad files: ok"
