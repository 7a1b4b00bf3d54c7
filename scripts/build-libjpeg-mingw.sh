#!/usr/bin/env bash
# Cross-builds libjpeg-turbo from Debian's source package for both mingw targets into build/deps/<target>.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
deps="$here/build/deps"
mkdir -p "$deps/src"
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix="$deps/$target"
  if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; then continue; fi
  if ! ls -d "$deps"/src/libjpeg-turbo-*/ >/dev/null 2>&1; then
    (cd "$deps/src" && apt-get source -qq libjpeg-turbo >/dev/null 2>&1) || (cd "$deps/src" && apt-get source libjpeg-turbo)
  fi
  src=$(ls -d "$deps"/src/libjpeg-turbo-*/ | head -n 1)
  echo "setup: building libjpeg-turbo for $target"
  cmake -S "$src" -B "$deps/build-$target" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -Wno-dev >/dev/null
  cmake --build "$deps/build-$target" >/dev/null
  cmake --install "$deps/build-$target" >/dev/null
done
