#!/usr/bin/env bash
# The adapter binding on 32-bit Windows: cross-builds tests/win32 (the loader, a test program and
# a stand-in Travik.dll in several export forms) with mingw-w64 into build-win32/, then runs the
# program, which goes through every scenario, under wine in a private prefix. Ends with
# "stage-counts: P F".
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-win32
source scripts/ensure-packages.sh

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# wine32 comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for wine32"
    "${sudo[@]}" dpkg --add-architecture i386
    unset TRAVIK_APT_UPDATED
fi
ensure_packages cmake ninja-build g++-mingw-w64-i686 gcc-mingw-w64-i686 wine wine32

# A kernel without 32-bit support (ia32_emulation off) cannot start wine32 directly; qemu's i386
# user emulation registered with binfmt_misc runs it instead.
if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
    echo "This kernel does not run 32-bit programs; running them through qemu-i386"
    ensure_packages qemu-user-static
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    if [ ! -e "$binfmt/qemu-i386" ]; then
        magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
        mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        printf '%s' ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" |
            "${sudo[@]}" tee "$binfmt/register" >/dev/null
    fi
    if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
        echo "FAIL: 32-bit programs cannot run here (no ia32 emulation, no usable binfmt_misc)"
        echo "stage-counts: 0 1"
        exit 1
    fi
fi

echo "-- cross-building into build-win32/"
cmake -S tests/win32 -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/win32/toolchain-i686.cmake" >/dev/null
cmake --build "$build"

# A private 32-bit prefix, no display, no prompts for Mono or Gecko. The first run creates it.
export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY TRAVIK_LIBRARY
# Ends whatever the prefix still runs (wineboot's services) when the stage ends.
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# One run covers every scenario: a wine process is slow to start, very slow under qemu-i386.
echo "-- running bin/tst_win32_loader.exe under wine"
out=$(cd "$build" && timeout 1500 wine "$build/bin/tst_win32_loader.exe" 2>&1 | tr -d '\r') || true
grep -E '^(PASS|FAIL) ' <<<"$out" || true
counts=$(grep -E '^checks: [0-9]+ [0-9]+$' <<<"$out" | tail -n 1 || true)
if [ -z "$counts" ]; then
    echo "FAIL: the test program did not finish under wine"
    tail -n 20 <<<"$out"
    echo "stage-counts: 0 1"
    exit 1
fi
read -r _ passed failed <<<"$counts"
echo "stage-counts: $passed $failed"
[ "$failed" -eq 0 ]
