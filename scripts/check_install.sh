#!/usr/bin/env bash
# Installs a configured and built tree into a scratch prefix and builds the example host against
# the installed package twice: with find_package(zorhttp) (CMake) and with pkg-config. Both
# programs must run against the installed libzorhttp.so.
# Usage: scripts/check_install.sh <build dir> [scratch dir]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 <build dir> [scratch dir]" >&2
    exit 2
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/zorhttp-install.XXXXXX")}
# Only what this script makes is removed, never the scratch dir itself.
rm -rf "$work/prefix" "$work/cmake-consumer" "$work/pc-consumer"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix

echo "check_install: installing $build into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

so=$(find "$prefix" -name libzorhttp.so -type f | head -n 1)
pc=$(find "$prefix" -name zorhttp.pc -type f | head -n 1)
cfg=$(find "$prefix" -name zorhttpConfig.cmake -type f | head -n 1)
for f in "$so" "$pc" "$cfg" "$prefix/include/zorhttp/types.h"; do
    [ -n "$f" ] && [ -f "$f" ] || { echo "check_install: missing from the install: $f" >&2; exit 1; }
done
if find "$prefix" -name '*.a' | grep -q .; then
    echo "check_install: static archives were installed:" >&2
    find "$prefix" -name '*.a' >&2
    exit 1
fi

# Runs a consumer and makes sure it loaded the installed library, not one from a build tree.
run_consumer() {
    local what=$1 exe=$2
    local loaded
    loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$exe" | awk '/libzorhttp\.so/ {print $3}')
    if [ "$(readlink -f "$loaded")" != "$(readlink -f "$so")" ]; then
        echo "check_install: $what consumer loads '${loaded:-nothing}', not $so" >&2
        exit 1
    fi
    "$exe" >"$work/$what.out"
    echo "check_install: $what consumer ran: $(head -n 1 "$work/$what.out")"
}

echo "check_install: CMake consumer (find_package(zorhttp), zorhttp::zorhttp)"
cmake -S "$repo/examples" -B "$work/cmake-consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake-consumer.log"
cmake --build "$work/cmake-consumer" >>"$work/cmake-consumer.log"
run_consumer cmake "$work/cmake-consumer/zor_demo"

echo "check_install: pkg-config consumer (pkg-config zorhttp)"
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")
cflags=$(pkg-config --cflags zorhttp)
libs=$(pkg-config --libs zorhttp)
libdir=$(pkg-config --variable=libdir zorhttp)
# shellcheck disable=SC2086 # the flags are words
"${CC:-cc}" -std=c99 -Wall -Werror $cflags "$repo/examples/demo_host.c" \
    "$repo/examples/example_host.c" $libs -pthread \
    -Wl,-rpath,"$libdir" -o "$work/pc-consumer"
run_consumer pkg-config "$work/pc-consumer"

echo "check_install: OK (version $(pkg-config --modversion zorhttp))"
