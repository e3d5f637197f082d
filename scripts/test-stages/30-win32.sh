#!/usr/bin/env bash
# The adapter binding on 32-bit Windows: cross-builds tests/win32 (the loader, a test program and
# a stand-in Travik.dll in several export forms) with mingw-w64 into build-win32/, then runs the
# program, which goes through every scenario, under wine in a private prefix. Ends with
# "stage-counts: P F". Where this kernel cannot start 32-bit programs, the virtual machine stage
# (50-vm.sh) runs the program in its guest instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-win32
source scripts/ensure-packages.sh
source scripts/check-log.sh
source scripts/wine.sh

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

build_win32_tree "$build"

# Kernels built or booted without ia32 emulation do not start 32-bit programs, and a qemu-i386
# binfmt handler would answer in the kernel's place.
if ! wine_runs_on_host; then
    echo "-- this kernel cannot start 32-bit programs (no ia32 emulation): the test program runs"
    echo "   under wine in the virtual machine stage (50-vm.sh). TRAVIK_WINE_UNDER_QEMU=1 tries"
    echo "   wine here through qemu-i386 instead, which with Debian 12's qemu takes many minutes"
    echo "   and often fails inside wine itself."
    echo "stage-counts: 0 0"
    exit 0
fi

ensure_wine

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

# The first run creates the prefix.
use_wine_prefix "$build/wineprefix"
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
