#!/usr/bin/env bash
# Cross-builds libsodium (static) from Debian's source package for both mingw targets into build/deps/<target>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
mkdir -p "$deps/src"
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix="$deps/$target"
  if [ -f "$prefix/lib/libsodium.a" ] && [ -f "$prefix/include/sodium.h" ]; then continue; fi
  if ! ls -d "$deps"/src/libsodium-*/ >/dev/null 2>&1; then
    (cd "$deps/src" && apt-get source -qq libsodium >/dev/null 2>&1) || (cd "$deps/src" && apt-get source libsodium)
  fi
  src=$(ls -d "$deps"/src/libsodium-*/ | head -n 1)
  # Debian's source carries configure.ac only.
  [ -x "$src/configure" ] || (cd "$src" && autoreconf -fi >/dev/null 2>&1)
  echo "setup: building libsodium for $target"
  build="$deps/build-libsodium-$target"
  rm -rf "$build" && mkdir -p "$build"
  # Built out of the source tree, so both targets share one unpacked source.
  (cd "$build" && "$src/configure" --host="$target" --prefix="$prefix" --disable-shared \
    --enable-static --disable-dependency-tracking --with-pic=no >/dev/null &&
    make -j"$(nproc)" >/dev/null && make install >/dev/null)
done
