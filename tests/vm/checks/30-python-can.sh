#!/usr/bin/env bash
# python-can (Debian's python3-can) on vcan0 as a second independent peer of libtravik behind
# slcanpty: frames both ways, standard and extended, 0-8 data bytes.
set -u
source tests/vm/slcan_bridge.sh

standard=(000# 1A5#01 7FF#FFEEDDCCBBAA9988 321#CAFE)
extended=(1FFFFFFF# 00000001#0011223344556677 10203040#ABCDEF)

same_frames() {
    diff -u "$1" "$2" >"$work/diff" && return 0
    head -n 40 "$work/diff"
    return 1
}

# exchange std|ext FRAMES...: libtravik sends the frames to python-can, which then sends them back.
exchange() {
    local type=$1 frame tries python_pid
    shift
    local args=()
    for frame in "$@"; do args+=(--send "$frame"); done
    printf '%s\n' "$@" >"$work/expected"
    /usr/bin/python3 tests/vm/python_can_vcan.py $# 60 "$@" >"$work/python.out" 2>&1 &
    python_pid=$!
    for tries in $(seq 300); do
        grep -qx listening "$work/python.out" && break
        sleep 0.1
    done
    if ! start_bridge || ! start_peer "$type" "${args[@]}" --receive $# 90; then
        kill "$python_pid"
        check "$type: libtravik opens slcanpty's pty" false
        return
    fi
    wait "$python_pid" || cat "$work/python.out"
    sed -n 's/^rx //p' "$work/python.out" >"$work/on-bus"
    check "$type frames from libtravik received by python-can" same_frames "$work/expected" "$work/on-bus"
    wait_peer
    peer_frames >"$work/received"
    check "$type frames from python-can received by libtravik" same_frames "$work/expected" "$work/received"
    stop_bridge
}

exchange std "${standard[@]}"
exchange ext "${extended[@]}"
report
