#!/usr/bin/env bash
# The transmit list's timing measured by a peer we did not write, inside the virtual machine stage
# (root, vcan0 up, TRAVIK_BUILD the main build tree, cwd the repository root): libtravik on
# socketcan:vcan0 sends one 10 ms row through the console's send engine and adapter gate
# (build/bin/transmit_row) while can-utils' candump -t d records the frames with the time between
# them. Checks that every frame sent arrived, with its bytes, and that the intervals' error against
# 10 ms has a p99 within 10 ms (TRAVIK_TRANSMIT_LIMIT_US); prints the figures and the guest's timer
# set-up. Under qemu's software emulation the guest's own wake-ups decide the tail: with
# high-resolution timers active, p50 is about 55 us but p99 measured 3 to 7 ms, idle host or not, so
# a tighter bound would fail on the emulator rather than on us; the timing goal itself is
# bench_transmit_list's, on the host. It runs after wine has set up its prefix: a guest busy with that
# has no time to keep. Ends with "checks: P F".
set -u
bin=${TRAVIK_BUILD:?TRAVIK_BUILD names the build tree}/bin
seconds=${TRAVIK_TRANSMIT_SECONDS:-10}
limit_us=${TRAVIK_TRANSMIT_LIMIT_US:-10000}
work=$(mktemp -d)
source tests/vm/timing_checks.sh
trap '[ -n "$candump_pid" ] && kill "$candump_pid" 2>/dev/null; rm -rf "$work"' EXIT
require_programs "$bin" transmit_row libtravik.so

print_timer_setup

record "$work/candump.log" -t d
TRAVIK_COM1=socketcan:vcan0 "$bin/transmit_row" '123#112233' 10 "$seconds" >"$work/row.log" 2>&1
row_status=$?
stop_recording
cat "$work/row.log"

sent=$(sed -n 's/^sent //p' "$work/row.log")
# candump -t d: "(000.010012)  vcan0  123   [3]  11 22 33", the first line's time 0.
awk '$2 == "vcan0" && $3 == "123"' "$work/candump.log" >"$work/frames"
received=$(wc -l <"$work/frames")
echo "frames sent: ${sent:-none}, received by candump: $received"
check "the row ran and nothing was refused" test "$row_status" -eq 0
check "candump received every frame sent" test "${sent:-0}" -gt 0 -a "$received" -eq "${sent:-0}"
check "every frame has its bytes" test "$(grep -cv '\[3\]  11 22 33$' "$work/frames")" -eq 0

tail -n +2 "$work/frames" | awk '{
    gsub(/[()]/, "", $1)
    error = $1 * 1000000 - 10000
    print (error < 0 ? -error : error)
}' | sort -n >"$work/errors"
interval_percentiles period_error_us "$work/errors"
check "interval error p99 within $limit_us us (measured $p99 us over $intervals intervals)" \
    test "$intervals" -gt 0 -a "$p99" -le "$limit_us"

echo "checks: $passed $failed"
[ "$failed" -eq 0 ]
