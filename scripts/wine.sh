# Sourced by the scripts that run 32-bit Windows programs under wine (the host stages source
# scripts/ensure-packages.sh first; the guest checks only use the prefix):
#   kernel_runs_32bit       the kernel itself starts 32-bit x86 programs
#   i386_handled_by_qemu    a qemu-i386 binfmt handler would answer in the kernel's place
#   wine_runs_on_host       the Windows stage runs wine here: the kernel starts 32-bit programs
#                           itself, or TRAVIK_WINE_UNDER_QEMU asks for qemu-i386; otherwise the
#                           virtual machine stage runs it in its guest
#   ensure_wine             wine and wine32 installed (adds Debian's i386 architecture once)
#   build_win32_tree DIR    tests/win32 cross-built with mingw-w64 into DIR
#   use_wine_prefix DIR     a private 32-bit prefix in DIR: no display, no Mono or Gecko prompts
#   prepare_wine_prefix DIR sets the prefix up in the background (log in DIR.log), which takes
#                           minutes under emulation
#   wait_wine_prefix DIR    waits for prepare_wine_prefix to finish; fails if it did not set it up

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

i386_handled_by_qemu() {
    local entry
    for entry in /proc/sys/fs/binfmt_misc/*; do
        [ -f "$entry" ] || continue
        grep -qx enabled "$entry" 2>/dev/null && grep -q '^interpreter .*qemu-i386' "$entry" && return 0
    done
    return 1
}

wine_runs_on_host() {
    [ -n "${TRAVIK_WINE_UNDER_QEMU:-}" ] || { kernel_runs_32bit && ! i386_handled_by_qemu; }
}

ensure_wine() {
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "Adding the i386 architecture for wine32"
        if [ "$(id -u)" -eq 0 ]; then dpkg --add-architecture i386; else sudo dpkg --add-architecture i386; fi
        unset TRAVIK_APT_UPDATED
    fi
    ensure_packages wine wine32
}

build_win32_tree() {
    local dir=$1 root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    ensure_packages cmake ninja-build g++-mingw-w64-i686 gcc-mingw-w64-i686
    echo "-- cross-building tests/win32 into ${dir#"$root"/}/"
    cmake -S "$root/tests/win32" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$root/tests/win32/toolchain-i686.cmake" >/dev/null
    cmake --build "$dir"
}

use_wine_prefix() {
    export WINEPREFIX=$1 WINEARCH=win32 WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    unset DISPLAY WAYLAND_DISPLAY TRAVIK_LIBRARY
}

prepare_wine_prefix() {
    (
        use_wine_prefix "$1"
        # wine waits only 5 minutes for a new prefix, then goes on while the set-up still runs,
        # which a loaded emulated machine can reach: wait for every wine process to end, then
        # ask for an exit status through wine's own cmd.
        wineboot --init
        wineserver -w
        wine cmd /c exit 7
        if [ $? -eq 7 ]; then touch "$1.ready"; else touch "$1.failed"; fi
    ) </dev/null >"$1.log" 2>&1 &
}

wait_wine_prefix() {
    while [ ! -e "$1.ready" ] && [ ! -e "$1.failed" ]; do
        sleep 1
    done
    [ -e "$1.ready" ] && return 0
    echo "wine could not set up its prefix $1:"
    tail -n 20 "$1.log"
    return 1
}
