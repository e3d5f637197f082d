#!/usr/bin/env bash
# can-utils as an independent SLCAN device: slcanpty bridges vcan0 to a pty that libtravik opens
# as Com1. Frames go both ways, standard and extended, 0-8 data bytes, checked with candump and
# cansend; a burst from cangen arrives complete, in order and without an overrun.
set -u
source tests/vm/slcan_bridge.sh

standard=(000# 123#11 7FF#1122334455667788 456#DEADBEEF 5A5#0102030405)
extended=(00000000# 1FFFFFFF#0102030405060708 12345678#AA 0ABCDEF0#A5A5A5 00000800#00FF)
burst=10000

same_frames() {
    diff -u "$1" "$2" >"$work/diff" && return 0
    head -n 40 "$work/diff"
    return 1
}

# exchange std|ext FRAMES...: libtravik sends the frames while candump listens on vcan0, then
# cansend puts the same frames on vcan0 for libtravik to receive.
exchange() {
    local type=$1 frame dump_pid
    shift
    local args=()
    for frame in "$@"; do args+=(--send "$frame"); done
    printf '%s\n' "$@" >"$work/expected"
    timeout 60 candump -L -n $# vcan0 >"$work/candump" &
    dump_pid=$!
    if ! start_bridge || ! start_peer "$type" "${args[@]}" --receive $# 60; then
        kill "$dump_pid"
        check "$type: libtravik opens slcanpty's pty" false
        return
    fi
    wait "$dump_pid"
    awk '{ print $3 }' "$work/candump" >"$work/on-bus"
    check "$type frames from libtravik seen by candump" same_frames "$work/expected" "$work/on-bus"
    for frame in "$@"; do
        cansend vcan0 "$frame"
    done
    wait_peer
    peer_frames >"$work/received"
    check "$type frames from cansend received by libtravik" same_frames "$work/expected" "$work/received"
    stop_bridge
}

# in_order FILE COUNT: COUNT frames with identifier 321 whose data, a little-endian counter as
# cangen -D i writes it, goes up by one from frame to frame.
in_order() {
    awk -v count="$2" '
        function hex(s,   i, v) {
            v = 0
            for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
            return v
        }
        {
            split($0, f, "#")
            n = hex(substr(f[2], 7, 2) substr(f[2], 5, 2) substr(f[2], 3, 2) substr(f[2], 1, 2))
            if (f[1] != "321" || length(f[2]) != 16 || (NR > 1 && n != last + 1)) {
                if (bad++ < 5) print "frame " NR " out of order: " $0
            }
            last = n
        }
        END {
            if (NR != count) print NR " frames of " count
            exit (bad > 0 || NR != count)
        }' "$1"
}

no_overrun() {
    local status
    status=$(sed -n 's/^status //p' "$work/peer.out")
    echo "status after the burst: $status"
    [ -n "$status" ] && (( (status & 0x04) == 0 ))
}

exchange std "${standard[@]}"
exchange ext "${extended[@]}"

# cangen sends as fast as vcan takes the frames; slcanpty's socket buffer is made large enough to
# hold them all, so a stall of the emulated machine cannot drop frames before they reach the pty.
sysctl -q -w net.core.rmem_default=16777216 net.core.rmem_max=16777216
if start_bridge && start_peer std --receive "$burst" 240; then
    started=$SECONDS
    cangen vcan0 -g 0 -n "$burst" -I 321 -L 8 -D i
    wait_peer
    echo "the burst took $((SECONDS - started)) s"
    peer_frames >"$work/received"
    check "$burst frames from cangen arrive complete and in order" in_order "$work/received" "$burst"
    check "no frames lost in libtravik during the burst" no_overrun
    stop_bridge
else
    check "burst: libtravik opens slcanpty's pty" false
fi
report
