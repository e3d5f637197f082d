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

# python_says WORD: python-can's lines up to WORD, without it; fails when WORD does not come.
python_says() {
    local line
    while read -r -t 120 line <&"$python_out"; do
        [ "$line" = "$1" ] && return 0
        echo "$line"
    done
    return 1
}

# exchange std|ext FRAMES...: libtravik sends the frames to python-can, which sends them back.
exchange() {
    local type=$1 frame
    shift
    local args=()
    for frame in "$@"; do args+=(--send "$frame"); done
    printf '%s\n' "$@" >"$work/expected"
    if ! start_bridge || ! start_peer "$type" "${args[@]}" --receive $# 90; then
        check "$type: libtravik opens slcanpty's pty" false
        return
    fi
    echo "expect $# 60" >&"$python_in"
    python_says done | sed -n 's/^rx //p' >"$work/on-bus"
    check "$type frames from libtravik received by python-can" same_frames "$work/expected" "$work/on-bus"
    echo "send $*" >&"$python_in"
    python_says sent
    wait_peer
    peer_frames >"$work/received"
    check "$type frames from python-can received by libtravik" same_frames "$work/expected" "$work/received"
    stop_bridge
}

coproc PYTHON { /usr/bin/python3 tests/vm/python_can_vcan.py 2>&1; }
# Copies that stay valid after python ends, when bash drops the coproc's own.
exec {python_out}<&"${PYTHON[0]}" {python_in}>&"${PYTHON[1]}"
if python_says listening; then
    exchange std "${standard[@]}"
    exchange ext "${extended[@]}"
else
    check "python-can opens vcan0" false
fi
kill "$PYTHON_PID" 2>/dev/null
report
