# Sourced by the guest checks that put libtravik on a CAN bus: can-utils' slcanpty bridges vcan0 to
# a pseudo-terminal, and libtravik (through travik_can_peer) opens that pty as its Com1.
#   start_bridge              a fresh slcanpty on vcan0; sets bridge_pty
#   start_peer ARGS...        travik_can_peer ARGS on bridge_pty, output in $work/peer.out;
#                             returns once it printed "ready" (fails if it did not)
#   wait_peer                 waits for the peer to end; its exit status
#   peer_frames               the frames the peer received, one ID#DATA a line
#   stop_bridge               ends slcanpty and the peer
#   check NAME COMMAND...     runs COMMAND, prints "PASS NAME" or "FAIL NAME" and counts it
#   report                    prints "checks: P F"; succeeds when nothing failed
# Everything lives in $work, a fresh folder removed on exit.
work=$(mktemp -d)
bridge_pid=
bridge_holder=
peer_pid=
check_passed=0
check_failed=0
trap 'stop_bridge; rm -rf "$work"' EXIT

start_bridge() {
    stop_bridge
    # slcanpty prints the name of the pty it made without flushing: line-buffer it.
    stdbuf -oL slcanpty /dev/ptmx vcan0 >"$work/slcanpty.out" 2>&1 &
    bridge_pid=$!
    local tries
    for tries in $(seq 100); do
        bridge_pty=$(grep -o '/dev/pts/[0-9]*' "$work/slcanpty.out" | head -n 1)
        if [ -n "$bridge_pty" ]; then
            # slcanpty ends when the last user of the pty closes it, as libtravik does when an
            # Init attempt runs out of time: this shell keeps it open until stop_bridge, raw, so
            # that between two attempts no late answer is echoed back to slcanpty as a command.
            exec {bridge_holder}<>"$bridge_pty"
            stty raw -echo <&"$bridge_holder"
            return 0
        fi
        sleep 0.1
    done
    echo "slcanpty named no pty:"
    cat "$work/slcanpty.out"
    return 1
}

start_peer() {
    TRAVIK_COM1="slcan:$bridge_pty" "$TRAVIK_BUILD/bin/travik_can_peer" "$@" >"$work/peer.out" 2>&1 &
    peer_pid=$!
    local tries
    for tries in $(seq 300); do
        grep -qx ready "$work/peer.out" && return 0
        kill -0 "$peer_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "travik_can_peer did not get ready:"
    cat "$work/peer.out"
    return 1
}

wait_peer() {
    local status=0
    wait "$peer_pid" || status=$?
    peer_pid=
    return "$status"
}

peer_frames() {
    sed -n 's/^rx //p' "$work/peer.out"
}

stop_bridge() {
    local pid
    for pid in $peer_pid $bridge_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -z "$bridge_holder" ] || exec {bridge_holder}>&-
    peer_pid=
    bridge_pid=
    bridge_holder=
    return 0
}

check() {
    local name=$1
    shift
    if "$@"; then
        echo "PASS $name"
        check_passed=$((check_passed + 1))
    else
        echo "FAIL $name"
        check_failed=$((check_failed + 1))
    fi
}

report() {
    echo "checks: $check_passed $check_failed"
    [ "$check_failed" -eq 0 ]
}
