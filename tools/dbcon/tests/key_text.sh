#!/usr/bin/env bash
# The key text comes from --key-text, else DBCON_KEY_TEXT, else the built-in one.
# shellcheck source=tools/dbcon/tests/lib.sh
source "$(dirname "$0")/lib.sh"

file=$SCRATCH/dbcon.dll
expected="address: host.example
port: 9000
password: set
idle minutes: 5"

# A file enciphered with the key "ABCDEFGH" by openssl.
key=4142434445464748
make_record "$file" "$(des_hex "$key" host.example)" "$(des_hex "$key" 9000)" "$(des_hex "$key" pw)" 5
expect_show "--key-text" "$expected" "$DBCON" show --key-text ABCDEFGH "$file"
expect_show "bytes after the eighth ignored" "$expected" "$DBCON" show --key-text ABCDEFGHxyz "$file"
expect_show "environment" "$expected" env DBCON_KEY_TEXT=ABCDEFGH "$DBCON" show "$file"
expect_show "option over environment" "$expected" \
  env DBCON_KEY_TEXT=wrong "$DBCON" show --key-text ABCDEFGH "$file"
expect_failure "built-in key does not fit" env -u DBCON_KEY_TEXT "$DBCON" show "$file"

# A Chinese key text is taken as its GBK bytes: 林 is C1 D6.
key=C1D6C1D6C1D6C1D6
make_record "$file" "$(des_hex "$key" host.example)" "$(des_hex "$key" 9000)" "$(des_hex "$key" pw)" 5
expect_show "GBK key text" "$expected" "$DBCON" show --key-text 林林林林 "$file"

# write honours the same order.
printf 'pw\n' | DBCON_KEY_TEXT=SECRETKY "$DBCON" write --address host.example --port 9000 \
  --idle-minutes 5 "$file"
expect_show "written with environment key" "$expected" "$DBCON" show --key-text SECRETKY "$file"
expect_failure "written key differs from built-in" env -u DBCON_KEY_TEXT "$DBCON" show "$file"
printf 'pw\n' | DBCON_KEY_TEXT=wrong "$DBCON" write --key-text SECRETKY --address host.example \
  --port 9000 --idle-minutes 5 "$file"
expect_show "written with option key" "$expected" env DBCON_KEY_TEXT=SECRETKY "$DBCON" show "$file"

# A key text the ANSI code page cannot hold is refused, not stored as '?'.
expect_failure "unrepresentable key text" "$DBCON" show --key-text "ก" "$file"

echo "key text: ok"
