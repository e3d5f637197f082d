#!/usr/bin/env bash
# The adapter binding on 32-bit Windows: cross-builds tests/win32 (the loader, a test program and
# a stand-in Travik.dll in several export forms) with mingw-w64 into build-win32/, then runs the
# program, which goes through every scenario, under wine in a private prefix. Ends with
# "stage-counts: P F"; prints "stage-skipped: 1" when this kernel cannot run it.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-win32
source scripts/ensure-packages.sh
source scripts/check-log.sh

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

ensure_packages cmake ninja-build g++-mingw-w64-i686 gcc-mingw-w64-i686
echo "-- cross-building into build-win32/"
cmake -S tests/win32 -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/win32/toolchain-i686.cmake" >/dev/null
cmake --build "$build"

# Does the kernel itself start 32-bit programs? Kernels built or booted without ia32 emulation
# do not, and a qemu-i386 binfmt handler would answer in the kernel's place, so both are checked.
i386_handled_by_qemu() {
    local entry
    for entry in /proc/sys/fs/binfmt_misc/*; do
        [ -f "$entry" ] || continue
        grep -qx enabled "$entry" 2>/dev/null && grep -q '^interpreter .*qemu-i386' "$entry" && return 0
    done
    return 1
}
kernel_runs_32bit() {
    # A 96-byte i386 ELF whose only instructions are exit(7).
    local probe status
    probe=$(mktemp)
    printf '%b' "$(sed 's/../\\x&/g' <<<"\
7f454c46010101000000000000000000020003000100000054800408340000000000000000000000\
3400200001000000000000000100000000000000008004080080040860000000600000000500000000\
100000b801000000bb07000000cd80")" >"$probe"
    chmod +x "$probe"
    set +e
    "$probe" 2>/dev/null
    status=$?
    set -e
    rm -f "$probe"
    [ "$status" -eq 7 ]
}

if ! kernel_runs_32bit || i386_handled_by_qemu; then
    if [ -z "${TRAVIK_WINE_UNDER_QEMU:-}" ]; then
        echo "SKIP: this kernel cannot start 32-bit programs (no ia32 emulation), so the Windows test"
        echo "      program was built but not run under wine. On a kernel with ia32 emulation this stage"
        echo "      runs it; TRAVIK_WINE_UNDER_QEMU=1 tries wine through qemu-i386 instead, which with"
        echo "      Debian 12's qemu takes many minutes and often fails inside wine itself."
        echo "stage-counts: 0 0"
        echo "stage-skipped: 1"
        exit 0
    fi
fi

# wine32 comes from Debian's i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for wine32"
    "${sudo[@]}" dpkg --add-architecture i386
    unset TRAVIK_APT_UPDATED
fi
ensure_packages wine wine32

if ! kernel_runs_32bit; then
    echo "Running 32-bit programs through qemu-i386 (TRAVIK_WINE_UNDER_QEMU)"
    ensure_packages qemu-user-static
    binfmt=/proc/sys/fs/binfmt_misc
    [ -e "$binfmt/register" ] || "${sudo[@]}" mount -t binfmt_misc binfmt_misc "$binfmt"
    if [ ! -e "$binfmt/qemu-i386" ]; then
        magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
        mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        printf '%s' ":qemu-i386:M::$magic:$mask:/usr/bin/qemu-i386-static:F" |
            "${sudo[@]}" tee "$binfmt/register" >/dev/null
    fi
    if ! kernel_runs_32bit; then
        echo "FAIL: 32-bit programs cannot run here (no ia32 emulation, no usable binfmt_misc)"
        echo "stage-counts: 0 1"
        exit 1
    fi
fi

# A private 32-bit prefix, no display, no prompts for Mono or Gecko. The first run creates it.
export WINEPREFIX=$build/wineprefix WINEARCH=win32 WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY TRAVIK_LIBRARY
# wine leaves a server and services behind; they end with the stage, whatever way it ends.
trap 'timeout 60 wineserver -k >/dev/null 2>&1 || true' EXIT

# One run covers every scenario. Its output goes to a file, never a pipe: the processes wine
# leaves behind would hold a pipe open, and the stage with it, long after the program ended.
echo "-- running bin/tst_win32_loader.exe under wine"
log=$build/wine-run.log
limit=${TRAVIK_WINE_SECONDS:-900}
set +e
(cd "$build" && exec timeout -k 30 "$limit" wine "$build/bin/tst_win32_loader.exe") \
    </dev/null >"$log" 2>&1
status=$?
set -e
report_check_log "$log" "$status" "the test program under wine (limit $limit s)"
