#!/usr/bin/env bash
# libtravik cross-built for 32-bit Windows as Travik.dll (TRAVIK_VM_TRAVIK_WIN32, built by the
# host) under wine, on the Windows serial code path: travik_can_peer.exe opens Com1 with no
# TRAVIK_COM1 set, so the library opens the machine's COM1, which the wine prefix maps to the
# pty of our SLCAN device emulator. Frames go both ways.
set -u
source scripts/wine.sh
source tests/vm/slcan_bridge.sh

to_device=(123#11 7FF#0102030405060708 000#)
expected_on_wire=(t123111 t7FF80102030405060708 t0000)
from_device=(t1232AABB t7FF0 t0018DEADBEEF01020304)
expected_received=(123#AABB 7FF# 001#DEADBEEF01020304)

wait_wine_prefix "$TRAVIK_VM_WINEPREFIX" || exit 1
use_wine_prefix "$TRAVIK_VM_WINEPREFIX"
trap 'kill $peer_pid 2>/dev/null; wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT

coproc DEVICE { "$TRAVIK_BUILD/bin/slcan_device"; }
exec {device_out}<&"${DEVICE[0]}" {device_in}>&"${DEVICE[1]}"
port=
read -r -t 30 _ port <&"$device_out"
[ -n "$port" ] || { echo "the device emulator named no pty"; exit 1; }
echo "device emulator on $port"

# wine points its COM ports at the machine's serial lines each time it starts (COM1 at the guest's
# console, /dev/ttyS0) unless its registry names the device: name the pty, then start wine afresh.
wineserver -k >/dev/null 2>&1
wineserver -w
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$port" /f </dev/null >/dev/null 2>&1
wineserver -w

args=()
for frame in "${to_device[@]}"; do args+=(--send "$frame"); done
(
    cd "$TRAVIK_VM_TRAVIK_WIN32/bin" || exit 1
    unset TRAVIK_COM1
    TRAVIK_SLCAN_ANSWER_MS=5000 exec wine travik_can_peer.exe std "${args[@]}" \
        --receive ${#from_device[@]} 120
) </dev/null >"$work/peer.raw" 2>&1 &
peer_pid=$!

# wine ends its lines with CR LF.
peer_output() {
    tr -d '\r' <"$work/peer.raw" >"$work/peer.out"
}
ready() {
    local tries
    for tries in $(seq 300); do
        peer_output
        grep -qx ready "$work/peer.out" && return 0
        kill -0 "$peer_pid" 2>/dev/null || break
        sleep 1
    done
    cat "$work/peer.out"
    echo "wine's COM1: $(readlink "$WINEPREFIX/dosdevices/com1")"
    return 1
}
check "Travik.dll opens COM1 under wine and starts the channel" ready

for line in "${from_device[@]}"; do
    echo "bus $line" >&"$device_in"
    read -r -t 30 _ <&"$device_out"
done
wait "$peer_pid"
peer_pid=
peer_output
printf '%s\n' "${expected_received[@]}" >"$work/expected"
peer_frames >"$work/received"
check "frames from the device received through Travik.dll" diff -u "$work/expected" "$work/received"

echo commands >&"$device_in"
: >"$work/commands"
while read -r -t 30 line <&"$device_out" && [ "$line" != end ]; do
    echo "${line#host }" >>"$work/commands"
done
printf '%s\n' "${expected_on_wire[@]}" >"$work/expected"
grep '^t' "$work/commands" >"$work/sent"
check "frames sent through Travik.dll reach the device" diff -u "$work/expected" "$work/sent"
check "DeInit closes the channel (C) after opening it (O)" \
    bash -c "grep -x O '$work/commands' >/dev/null && tail -n 1 '$work/commands' | grep -qx C"
report
