#!/usr/bin/env bash
# The adapter binding's 13 calls on 32-bit x86 Linux: builds tests/win32 with gcc -m32 into
# build-i386/ and runs the program natively, or under qemu-i386 on a kernel that cannot start
# 32-bit programs. Checks the same argument slots, low-byte results and stack balance as the wine
# run, with the loader's Linux side. Ends with "stage-counts: P F".
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-i386
source scripts/ensure-packages.sh
source scripts/check-log.sh
ensure_packages cmake ninja-build g++-multilib qemu-user-static

cmake -S tests/win32 -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/tests/win32/toolchain-i386-linux.cmake" >/dev/null
cmake --build "$build"

program=$build/bin/tst_i386_abi
log=$build/run.log
set +e
"$program" >"$log" 2>&1
status=$?
if [ "$status" -eq 126 ]; then
    echo "-- this kernel does not start 32-bit programs; running under qemu-i386"
    timeout -k 10 300 qemu-i386-static "$program" >"$log" 2>&1
    status=$?
fi
set -e
report_check_log "$log" "$status" "the test program"
