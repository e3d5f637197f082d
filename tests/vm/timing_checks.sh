# Shared by the virtual machine checks that time frames on vcan0 with candump (sourced; cwd the
# repository root): counting checks, the programs they need, candump in the background, and the
# percentiles of a list of interval errors.

passed=0
failed=0
candump_pid=

check() { # check NAME COMMAND...: one check, passed when the command succeeds
    local name=$1
    shift
    if "$@"; then
        echo "PASS $name"
        passed=$((passed + 1))
    else
        echo "FAIL $name"
        failed=$((failed + 1))
    fi
}

require_programs() { # require_programs DIR NAME...: ends the check when one is missing
    local dir=$1 program
    shift
    for program in "$@"; do
        if [ ! -e "$dir/$program" ]; then
            echo "FAIL $dir/$program is missing: build the main tree first"
            echo "checks: 0 1"
            exit 1
        fi
    done
}

print_timer_setup() { # the guest's clock source and timer state, which decide the tail of the figures
    echo "clocksource: $(cat /sys/devices/system/clocksource/clocksource0/current_clocksource 2>/dev/null)," \
        "clockevent: $(cat /sys/devices/system/clockevents/clockevent0/current_device 2>/dev/null)," \
        "high-resolution timers: $(grep -m1 -o 'hres_active *: *[01]' /proc/timer_list 2>/dev/null)"
}

record() { # record FILE ARGS...: candump with ARGS on vcan0 into FILE, in the background
    local file=$1
    shift
    candump "$@" vcan0 >"$file" 2>"$file.err" &
    candump_pid=$!
    sleep 1
}

stop_recording() {
    sleep 1
    kill "$candump_pid" 2>/dev/null
    wait "$candump_pid" 2>/dev/null
    candump_pid=
}

# interval_percentiles NAME FILE: FILE holds one error in µs a line, sorted; sets intervals and p99
# and prints NAME_p50, NAME_p99 and NAME_max.
interval_percentiles() {
    local name=$1 file=$2 p rank value
    intervals=$(wc -l <"$file")
    for p in 50 99 100; do
        value=0
        if [ "$intervals" -gt 0 ]; then
            rank=$(( (intervals * p + 99) / 100 ))
            [ "$rank" -ge 1 ] || rank=1
            value=$(sed -n "${rank}p" "$file" | awk '{ printf "%d", $1 }')
        fi
        case $p in
            50) echo "${name}_p50: $value us" ;;
            99) echo "${name}_p99: $value us"; p99=$value ;;
            100) echo "${name}_max: $value us" ;;
        esac
    done
}
