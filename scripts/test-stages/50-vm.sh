#!/usr/bin/env bash
# What needs a real Linux CAN stack or a kernel that starts 32-bit programs, in a small virtual
# machine: boots Debian's own kernel under qemu's software emulation with the host's files shared
# read-only (a tmpfs overlay on top) and build-vm/results shared writable, and runs
# tests/vm/guest.sh there: vcan0 and vcan1 up, then every tests/vm/checks/*.sh. Uses the main
# tree's build/, cross-builds libtravik for 32-bit Windows into build-win32-travik/ and, where this
# kernel cannot start 32-bit programs, the Windows interface test into build-win32/. Ends with
# "stage-counts: P F", or "stage-skipped: 1" where qemu cannot run at all.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$root/build-vm
results=$work/results
limit=${TRAVIK_VM_SECONDS:-900}
source scripts/ensure-packages.sh
source scripts/wine.sh

ensure_packages qemu-system-x86 linux-image-amd64 busybox-static kmod iproute2 can-utils \
    python3-can libasio-dev g++-mingw-w64-i686 gcc-mingw-w64-i686
ensure_wine

qemu_runs() {
    echo quit | timeout 60 qemu-system-x86_64 -accel tcg -machine q35 -m 3G -nodefaults \
        -display none -monitor stdio -S >/dev/null 2>&1
}
if ! qemu_runs; then
    echo "SKIP: qemu-system-x86_64 cannot start a virtual machine here, so the checks that need"
    echo "      CAN sockets or 32-bit programs did not run."
    echo "stage-counts: 0 0"
    echo "stage-skipped: 1"
    exit 0
fi

echo "-- building libtravik and the checks' programs in build/"
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target travik travik_can_peer transmit_row replay_capture slcan_device tst_socketcan_contract tst_socketcan_errors \
    socketcan_burst
win32=
if ! wine_runs_on_host; then
    win32=$root/build-win32
    build_win32_tree "$win32"
fi

echo "-- cross-building libtravik as Travik.dll and travik_can_peer.exe into build-win32-travik/"
travik_win32=$root/build-win32-travik
# mingw must find the Asio headers alone, never the host's C library headers beside them.
mkdir -p "$travik_win32/asio"
ln -sfn /usr/include/asio.hpp /usr/include/asio "$travik_win32/asio/"
cmake -S . -B "$travik_win32" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAVIK_LIBRARY_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/vm/toolchain-i686-posix.cmake" \
    -DASIO_INCLUDE_DIR="$travik_win32/asio" >/dev/null
cmake --build "$travik_win32" --target travik travik_can_peer

# The newest Debian kernel installed, with its modules.
version=$(find /lib/modules -mindepth 1 -maxdepth 1 -printf '%f\n' | sort -V |
          while read -r v; do [ -r "/boot/vmlinuz-$v" ] && echo "$v"; done | tail -n 1)
if [ -z "$version" ]; then
    echo "FAIL: no readable /boot/vmlinuz-<version> with modules in /lib/modules"
    echo "stage-counts: 0 1"
    exit 1
fi
rm -rf "$results"
mkdir -p "$results"
scripts/vm/build-initramfs.sh "$version" "$work/initramfs.gz"
{
    printf 'export TRAVIK_ROOT=%q TRAVIK_BUILD=%q TRAVIK_VM_RESULTS=%q\n' "$root" "$root/build" "$results"
    printf 'export TRAVIK_VM_WIN32=%q TRAVIK_VM_TRAVIK_WIN32=%q\n' "$win32" "$travik_win32"
} >"$results/env"

echo "-- booting Linux $version under qemu (limit $limit s)"
started=$SECONDS
set +e
scripts/vm/run-guest.sh "/boot/vmlinuz-$version" "$work/initramfs.gz" "$root" "$results" "$limit"
status=$?
set -e
tr -d '\r' <"$results/console.log"
echo "-- the guest ran $((SECONDS - started)) s"

counts=$(cat "$results/counts" 2>/dev/null || true)
if [ "$status" -eq 124 ]; then
    echo "FAIL: the guest did not finish within $limit s (TRAVIK_VM_SECONDS)"
elif [ "$status" -eq 125 ]; then
    echo "FAIL: the guest ended without running its script to the end"
elif [ -z "$counts" ]; then
    echo "FAIL: the guest's script stopped with status $status before counting its checks"
fi
if [ -z "$counts" ]; then
    echo "stage-counts: 0 1"
    exit 1
fi
read -r passed failed <<<"$counts"
echo "stage-counts: $passed $failed"
[ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
