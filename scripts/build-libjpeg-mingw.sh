#!/usr/bin/env bash
# Cross-builds libjpeg-turbo from Debian's source package for both mingw targets into build/deps/<target>.
set -euo pipefail
# shellcheck source=scripts/mingw-deps.sh
. "$(dirname "$0")/mingw-deps.sh"
for target in i686-w64-mingw32 x86_64-w64-mingw32; do
  prefix="$deps/$target"
  if [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpeglib.h" ]; then continue; fi
  src=$(debian_source libjpeg-turbo)
  echo "setup: building libjpeg-turbo for $target"
  cmake -S "$src" -B "$deps/build-$target" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DWITH_JAVA=OFF -Wno-dev >/dev/null
  cmake --build "$deps/build-$target" >/dev/null
  cmake --install "$deps/build-$target" >/dev/null
done
