#!/usr/bin/env bash
# libtravik's SocketCAN channel on vcan, inside the virtual machine stage (root, vcan0 and vcan1
# up, TRAVIK_BUILD the main build tree, cwd the repository root):
#   - the channel contract suite on vcan0;
#   - error frames a peer writes onto vcan0 as status lamps, and Reset of a bus-off interface;
#   - a burst from cangen -g 0 on vcan1, every frame received, none lost, no OV (figures printed);
#   - python-can on vcan0 as a peer of libtravik's C functions, frames both ways.
# Ends with "checks: P F".
set -u
bin=${TRAVIK_BUILD:?TRAVIK_BUILD names the build tree}/bin
burst_frames=${TRAVIK_BURST_FRAMES:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

result() { # result NAME STATUS
    if [ "$2" -eq 0 ]; then
        echo "PASS $1"
        passed=$((passed + 1))
    else
        echo "FAIL $1 (exit status $2)"
        failed=$((failed + 1))
    fi
}

for program in tst_socketcan_contract tst_socketcan_errors socketcan_burst libtravik.so; do
    if [ ! -e "$bin/$program" ]; then
        echo "FAIL $bin/$program is missing: build the main tree first"
        echo "checks: $passed $((failed + 1))"
        exit 1
    fi
done

qtest() { # qtest NAME PROGRAM: a Qt Test program, its failures and totals shown
    "$bin/$2" >"$work/$2.log" 2>&1
    local status=$?
    grep -E '^(FAIL|XPASS|QFATAL)|Loc:|^Totals' "$work/$2.log" | head -n 60
    result "$1" "$status"
}

echo "-- channel contract on vcan0"
qtest "channel contract on vcan0" tst_socketcan_contract
echo "-- error frames on vcan0"
qtest "error frames as status lamps on vcan0" tst_socketcan_errors

echo "-- burst of $burst_frames frames from cangen -g 0 on vcan1"
"$bin/socketcan_burst" vcan1 "$burst_frames" >"$work/burst.log" 2>"$work/burst.err" &
burst_pid=$!
for _ in $(seq 600); do
    grep -qx ready "$work/burst.log" && break
    kill -0 "$burst_pid" 2>/dev/null || break
    sleep 0.1
done
if grep -qx ready "$work/burst.log"; then
    cangen vcan1 -g 0 -n "$burst_frames" -L 8 -D i
    cangen_status=$?
    wait "$burst_pid"
    status=$?
    [ "$cangen_status" -eq 0 ] || { echo "cangen ended with status $cangen_status"; status=1; }
else
    kill "$burst_pid" 2>/dev/null
    wait "$burst_pid"
    status=1
fi
grep -v '^ready$' "$work/burst.log"
grep -v 'no link data found' "$work/burst.err"
result "burst of $burst_frames frames received with none lost and no OV" "$status"

echo "-- python-can on vcan0 and libtravik's C functions"
/usr/bin/python3 tests/socketcan_vcan/python_can_peer.py "$bin/libtravik.so" vcan0 >"$work/python.log" 2>&1
status=$?
grep -v 'no link data found' "$work/python.log" | grep -v '^checks:'
counts=$(grep -E '^checks: [0-9]+ [0-9]+$' "$work/python.log" | tail -n 1)
if [ -n "$counts" ]; then
    read -r _ p f <<<"$counts"
    passed=$((passed + p))
    failed=$((failed + f))
    [ "$status" -eq 0 ] || [ "$f" -gt 0 ] || failed=$((failed + 1))
else
    result "python-can peer ran to the end" "$status"
fi

echo "checks: $passed $failed"
[ "$failed" -eq 0 ]
