# Sourced by the scripts that cross-build a dependency for mingw: where they build and install
# (build/deps), and Debian's source package of one, unpacked once.
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$here/build/deps"
mkdir -p "$deps/src"

# debian_source PACKAGE: prints the folder of PACKAGE's unpacked source, fetching it first.
debian_source() {
  if ! ls -d "$deps/src/$1"-*/ >/dev/null 2>&1; then
    (cd "$deps/src" && apt-get source -qq "$1" >/dev/null 2>&1) || (cd "$deps/src" && apt-get source "$1" >&2)
  fi
  ls -d "$deps/src/$1"-*/ | head -n 1
}
