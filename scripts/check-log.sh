# Sourced by the stages that run a program reporting through CheckReport ("PASS …", "FAIL …",
# "checks: P F"). report_check_log LOG STATUS WHAT prints its check lines and "stage-counts: P F",
# and fails unless the program finished with every check passed.
report_check_log() {
    local log=$1 status=$2 what=$3 text counts passed failed
    text=$(tr -d '\r' <"$log")
    grep -E '^(PASS|FAIL) ' <<<"$text" || true
    counts=$(grep -E '^checks: [0-9]+ [0-9]+$' <<<"$text" | tail -n 1 || true)
    if [ -z "$counts" ]; then
        if [ "$status" -eq 124 ]; then
            echo "FAIL: $what did not finish in its time limit"
        else
            echo "FAIL: $what did not finish (exit status $status)"
        fi
        tail -n 20 <<<"$text"
        echo "stage-counts: 0 1"
        return 1
    fi
    read -r _ passed failed <<<"$counts"
    echo "stage-counts: $passed $failed"
    [ "$failed" -eq 0 ] && [ "$status" -eq 0 ]
}
