#!/usr/bin/env bash
# Cross-builds SQLite from Debian's source package for both mingw targets into build/deps/<target>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
mkdir -p "$deps/src"
# The options of Debian's own build, so the Windows server's SQLite behaves as the Linux one's.
options=(
  -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS3
  -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1
  -DSQLITE_ENABLE_UNLOCK_NOTIFY -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB
  -DSQLITE_ALLOW_ROWID_IN_VIEW -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION
  -DSQLITE_ENABLE_JSON1 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1
  -DSQLITE_ENABLE_FTS3_TOKENIZER=1 -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25
  -DSQLITE_ENABLE_PREUPDATE_HOOK -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB
  -DSQLITE_MAX_VARIABLE_NUMBER=250000
)
amalgamation="$deps/build-sqlite"
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix="$deps/$target"
  if [ -f "$prefix/lib/libsqlite3.a" ] && [ -f "$prefix/include/sqlite3.h" ]; then continue; fi
  if [ ! -f "$amalgamation/sqlite3.c" ]; then
    if ! ls -d "$deps"/src/sqlite3-*/ >/dev/null 2>&1; then
      (cd "$deps/src" && apt-get source -qq sqlite3 >/dev/null 2>&1) || (cd "$deps/src" && apt-get source sqlite3)
    fi
    src=$(ls -d "$deps"/src/sqlite3-*/ | head -n 1)
    # The source tree makes its one-file form with the build machine's compiler and tclsh.
    echo "setup: making the SQLite amalgamation"
    mkdir -p "$amalgamation"
    (cd "$amalgamation" && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
  fi
  echo "setup: building SQLite for $target"
  mkdir -p "$prefix/lib" "$prefix/include" "$amalgamation/$target"
  "$target-gcc" -O2 "${options[@]}" -c "$amalgamation/sqlite3.c" -o "$amalgamation/$target/sqlite3.o"
  "$target-ar" rcs "$prefix/lib/libsqlite3.a" "$amalgamation/$target/sqlite3.o"
  cp "$amalgamation/sqlite3.h" "$amalgamation/sqlite3ext.h" "$prefix/include/"
done
