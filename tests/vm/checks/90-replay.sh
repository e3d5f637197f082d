#!/usr/bin/env bash
# Replay checked by peers we did not write, inside the virtual machine stage (root, vcan0 up,
# TRAVIK_BUILD the main build tree, cwd the repository root). build/bin/replay_capture writes a
# candump log of 300 frames, 1 to 20 ms apart, with the console's own log writer; then
# - can-utils' canplayer replays that log onto vcan0 and candump -L sees every frame, in order;
# - replay_capture reads the log with the console's readers and replays it through its replay
#   controller, send engine and adapter gate, libtravik on socketcan:vcan0, while candump -t d
#   records the time between frames: every frame arrives in order with its bytes, and the intervals'
#   error against the log's own has a p99 within 10 ms (TRAVIK_REPLAY_LIMIT_US): the guest's timers
#   under qemu's software emulation measured 4 to 7 ms at p99 (p50 about 0.1-0.2 ms) on the host idle
#   or loaded; the timing goal itself is bench_replay's.
# Runs after the transmit list's check, once wine has set up its prefix. Ends with "checks: P F".
set -u
bin=${TRAVIK_BUILD:?TRAVIK_BUILD names the build tree}/bin
frames=${TRAVIK_REPLAY_FRAMES:-300}
limit_us=${TRAVIK_REPLAY_LIMIT_US:-10000}
work=$(mktemp -d)
source tests/vm/timing_checks.sh
trap '[ -n "$candump_pid" ] && kill "$candump_pid" 2>/dev/null; rm -rf "$work"' EXIT
require_programs "$bin" replay_capture libtravik.so

"$bin/replay_capture" write "$work/capture.log" "$frames"
check "our candump log was written" test "$(wc -l <"$work/capture.log")" -eq "$frames"
# The frames as id#data, in order.
awk '{ print $3 }' "$work/capture.log" >"$work/expected"

record "$work/played.log" -L
canplayer -I "$work/capture.log"
player_status=$?
stop_recording
awk '{ print $3 }' "$work/played.log" >"$work/played"
check "canplayer read our log" test "$player_status" -eq 0
check "candump saw every frame canplayer replayed from our log, in order" cmp -s "$work/expected" "$work/played"

record "$work/timed.log" -t d
TRAVIK_COM1=socketcan:vcan0 "$bin/replay_capture" play "$work/capture.log" >"$work/replay.out" 2>&1
replay_status=$?
stop_recording
cat "$work/replay.out"
# candump -t d: "(000.010012)  vcan0  123   [3]  11 22 33", the first line's time 0.
awk '$2 == "vcan0" {
    data = ""
    for (i = 5; i <= NF; ++i) data = data $i
    print $3 "#" data
}' "$work/timed.log" >"$work/replayed"
check "the replay ran, nothing refused" test "$replay_status" -eq 0
check "candump saw every frame of our replay, in order, with its bytes" cmp -s "$work/expected" "$work/replayed"

# Interval errors: the log's own intervals against those candump saw, in microseconds.
awk '{ gsub(/[()]/, "", $1); split($1, t, "."); us = t[1] * 1000000 + t[2]; if (NR > 1) print us - last; last = us }' \
    "$work/capture.log" >"$work/original"
awk '$2 == "vcan0" { gsub(/[()]/, "", $1); split($1, t, "."); if (NR > 1) print t[1] * 1000000 + t[2] }' \
    "$work/timed.log" >"$work/measured"
paste "$work/original" "$work/measured" | awk 'NF == 2 { e = $2 - $1; print (e < 0 ? -e : e) }' |
    sort -n >"$work/errors"
interval_percentiles replay_interval_error_us "$work/errors"
check "interval error p99 within $limit_us us (measured $p99 us over $intervals intervals)" \
    test "$intervals" -eq $((frames - 1)) -a "$p99" -le "$limit_us"

echo "checks: $passed $failed"
[ "$failed" -eq 0 ]
