#!/usr/bin/env bash
# Installs what the builds and tests need on Debian 12 and cross-builds libjpeg-turbo, libsodium and SQLite for mingw; safe to rerun.
# --native: only what the native build needs (the demo).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive
native_only=0
[ "${1:-}" = "--native" ] && native_only=1

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates dpkg-dev locales
  googletest libgtest-dev libgmock-dev libbenchmark-dev xxd
  libjpeg62-turbo-dev libsqlite3-dev sqlite3 libasio-dev libssl-dev openssl libcli11-dev libsodium-dev
  socat python3 help2man systemd ccache
  postgresql odbc-postgresql unixodbc-dev odbcinst libpq-dev
)
windows_packages=(
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64
  wine wine64 xvfb xauth clang libclang-rt-14-dev fonts-wqy-microhei nsis autoconf automake libtool
)
[ $native_only = 1 ] || packages+=("${windows_packages[@]}")

sudo_() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

# node and npm run the open-source protocol client's test; Debian's packages unless the machine
# already has them (a nodejs that bundles npm conflicts with Debian's npm).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source packages need deb-src lines next to the binary ones.
add_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && ! grep -q '^Types:.*deb-src' "$f"; then
    sudo_ sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    return 0
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    sudo_ sh -c "grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' >> /etc/apt/sources.list"
    return 0
  fi
  return 1
}

need_update=0
add_deb_src && need_update=1
[ ${#missing[@]} -gt 0 ] && need_update=1
if [ $need_update = 1 ]; then
  sudo_ apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_ apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The posix thread model gives mingw std::thread and std::mutex.
for t in i686 x86_64; do
  for tool in gcc g++; do
    if [ -x /usr/bin/$t-w64-mingw32-$tool-posix ]; then
      sudo_ update-alternatives --set $t-w64-mingw32-$tool /usr/bin/$t-w64-mingw32-$tool-posix >/dev/null 2>&1 || true
    fi
  done
done

# Chinese locales: the Wine tests run with code page 936.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' || ! locale -a 2>/dev/null | grep -qi '^zh_CN.gbk$'; then
  for l in 'zh_CN.UTF-8 UTF-8' 'zh_CN.GBK GBK'; do
    grep -q "^$l" /etc/locale.gen 2>/dev/null || echo "$l" | sudo_ tee -a /etc/locale.gen >/dev/null
  done
  sudo_ locale-gen >/dev/null
fi

# Two open-source clients of the terminals' network protocol, for the test that checks the
# terminal simulator with them.
node_dir="$here/build/node"
if [ ! -f "$node_dir/node_modules/node-zklib/package.json" ] ||
  [ ! -f "$node_dir/node_modules/zkteco-js/package.json" ]; then
  mkdir -p "$node_dir"
  npm install --prefix "$node_dir" --no-audit --no-fund --no-save node-zklib@1.3.0 \
    zkteco-js@1.7.2 >/dev/null
fi

[ $native_only = 1 ] || "$here/scripts/build-libjpeg-mingw.sh"
[ $native_only = 1 ] || "$here/scripts/build-libsodium-mingw.sh"
[ $native_only = 1 ] || "$here/scripts/build-sqlite-mingw.sh"
echo "setup: done"
