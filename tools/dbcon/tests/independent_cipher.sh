#!/usr/bin/env bash
# dbcon show reads files enciphered by openssl's DES under the default key text.
# shellcheck source=tools/dbcon/tests/lib.sh
source "$(dirname "$0")/lib.sh"

file=$SCRATCH/dbcon.dll
make_record "$file" "$(des_hex "$DEFAULT_KEY_HEX" 10.0.0.5)" "$(des_hex "$DEFAULT_KEY_HEX" 8008)" \
  "$(des_hex "$DEFAULT_KEY_HEX" s3cret)" 30
expect_show "plain record" "address: 10.0.0.5
port: 8008
password: set
idle minutes: 30" "$DBCON" show "$file"

# Lower-case hex, a GBK address, the no-password sentinel, a record longer than 614 bytes.
make_record "$file" "$(des_hex "$DEFAULT_KEY_HEX" 服务器.example | tr A-F a-f)" \
  "$(des_hex "$DEFAULT_KEY_HEX" 808)" "$(des_hex "$DEFAULT_KEY_HEX" qpwmzk)" 0
printf 'trailing bytes' >>"$file"
expect_show "sentinel record" "address: 服务器.example
port: 808
password: none
idle minutes: 0" "$DBCON" show "$file"

# An empty password field, and the longest address a field holds (96 bytes, 192 hex digits).
long_address=$(printf 'h%.0s' {1..96})
make_record "$file" "$(des_hex "$DEFAULT_KEY_HEX" "$long_address")" \
  "$(des_hex "$DEFAULT_KEY_HEX" 65535)" "" 2147483647
expect_show "empty password" "address: $long_address
port: 65535
password: none
idle minutes: 2147483647" "$DBCON" show "$file"

echo "independent cipher: ok"
