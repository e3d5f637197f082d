#!/usr/bin/env bash
# run-guest.sh KERNEL INITRAMFS ROOT RESULTS SECONDS: boots the kernel under qemu's software
# emulation with the host's files shared read-only and RESULTS (an absolute path) shared writable,
# and waits at most SECONDS for it to power off. ROOT, the repository's absolute path, stays visible
# in the guest even where it lies under a folder the guest starts empty (/tmp, /run, /dev/shm). The
# guest's console goes to RESULTS/console.log. Exits with the status of the guest's script, 124 when
# the time ran out, 125 when the guest gave none.
set -euo pipefail
kernel=$1
initrd=$2
root=$3
results=$4
limit=$5

# -cpu max,-smap: with SMAP emulated, qemu 7.2 faults the guest kernel whenever a 32-bit process
# (wine) returns from the kernel.
qemu=(qemu-system-x86_64 -accel tcg,thread=multi -cpu max,-smap -smp 2 -m 3G -machine q35
      -nographic -nodefaults -serial stdio -no-reboot
      -kernel "$kernel" -initrd "$initrd"
      -append "console=ttyS0 panic=-1 quiet travik_root=$root travik_results=$results"
      -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap
      -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap")

rm -f "$results/status"
timeout -k 10 "$limit" "${qemu[@]}" </dev/null >"$results/console.log" 2>&1 &
qemu_pid=$!
# timeout passes the signal on to qemu, so the guest ends with this script, whatever way it ends.
trap 'kill "$qemu_pid" 2>/dev/null || true; wait "$qemu_pid" 2>/dev/null || true' EXIT
trap 'exit 143' TERM INT HUP
set +e
wait "$qemu_pid"
status=$?
set -e
trap - EXIT
[ "$status" -eq 124 ] && exit 124
[ -s "$results/status" ] || exit 125
exit "$(cat "$results/status")"
