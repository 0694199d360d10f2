#!/usr/bin/env bash
# Checks the dynamic interface of a built libzorhttp.so (native or 32-bit ARM):
#  - its soname is exactly libzorhttp.so;
#  - every defined dynamic symbol is HttpApi* or g_singleItemHdrBit;
#  - it imports no allocator and no C++ runtime allocation or exception support: the stack
#    allocates only through the host's service table and is built without exceptions.
# Usage: scripts/check_symbols.sh path/to/libzorhttp.so   (READELF=... to pick another readelf)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 <path to libzorhttp.so>" >&2
    exit 2
fi
so=$1
if [ ! -f "$so" ]; then
    echo "check_symbols: no such file: $so" >&2
    exit 2
fi

# readelf reads ELF of any machine; a cross readelf is only a fallback.
readelf_bin=${READELF:-}
if [ -z "$readelf_bin" ]; then
    for cand in readelf arm-linux-gnueabihf-readelf; do
        if command -v "$cand" >/dev/null 2>&1; then readelf_bin=$cand; break; fi
    done
fi
[ -n "$readelf_bin" ] || { echo "check_symbols: no readelf found" >&2; exit 2; }

fail=0
problem() { echo "check_symbols: $*" >&2; fail=1; }

machine=$("$readelf_bin" -h "$so" | sed -n 's/^ *Machine: *//p')
echo "check_symbols: $so ($machine)"

soname=$("$readelf_bin" -d "$so" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
if [ "$soname" != "libzorhttp.so" ]; then
    problem "soname is '${soname:-<none>}', expected 'libzorhttp.so'"
fi

# Rows of --dyn-syms: Num: Value Size Type Bind Vis Ndx Name[@version]
syms=$("$readelf_bin" --dyn-syms -W "$so" | awk '$1 ~ /^[0-9]+:$/ && NF >= 8 {
    name = $8; sub(/@.*/, "", name); if (name != "") print $4, $5, $7, name }')

exported=0
while read -r type bind ndx name; do
    [ -n "$name" ] || continue
    case "$bind" in GLOBAL | WEAK | UNIQUE) ;; *) continue ;; esac
    case "$type" in SECTION | FILE) continue ;; esac
    if [ "$ndx" = UND ]; then
        case "$name" in
            malloc | calloc | realloc | reallocarray | free | aligned_alloc | posix_memalign | \
                memalign | valloc | pvalloc | strdup | strndup)
                problem "imports allocator symbol $name" ;;
            _Znw* | _Zna* | _Zdl* | _Zda*)
                problem "imports C++ operator new/delete $name" ;;
            __cxa_finalize)
                # The crt's weak reference that runs destructors at unload; anything else is not.
                [ "$bind" = WEAK ] || problem "imports $name strongly" ;;
            __cxa_* | __gxx_personality_* | _Unwind_*)
                problem "imports C++ runtime symbol $name" ;;
        esac
    else
        case "$name" in
            HttpApi* | g_singleItemHdrBit) exported=$((exported + 1)) ;;
            *) problem "exports $name" ;;
        esac
    fi
done <<<"$syms"

[ "$exported" -gt 0 ] || problem "exports no HttpApi* entry point"

needed=$("$readelf_bin" -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p' | tr '\n' ' ')
echo "check_symbols: soname ${soname:-<none>}, $exported exported symbol(s), needs: ${needed:-nothing}"
if [ "$fail" -ne 0 ]; then
    echo "check_symbols: FAILED for $so" >&2
    exit 1
fi
echo "check_symbols: OK"
