#!/usr/bin/env bash
# Cross-builds libsodium (static) from Debian's source package for both mingw targets into build/deps/<target>.
set -euo pipefail
# shellcheck source=scripts/mingw-deps.sh
. "$(dirname "$0")/mingw-deps.sh"
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix="$deps/$target"
  if [ -f "$prefix/lib/libsodium.a" ] && [ -f "$prefix/include/sodium.h" ]; then continue; fi
  src=$(debian_source libsodium)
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
