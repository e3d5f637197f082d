#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the main tree (build/), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), then the further stages in
# scripts/test-stages/. Ends with one line counting every test of every tree.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${TRAVIK_BUILD_PACKAGES[@]}" python3-can python3-serial clang libclang-rt-14-dev xauth xvfb can-utils libreoffice-calc-nogui

jobs=$(nproc)
passed=0
failed=0
skipped=0
started=$SECONDS

# elapsed: how long the run has taken so far, so a slow machine shows where its time went.
elapsed() { echo "-- $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s since the start"; }

# summary: the one line that counts every test of every tree.
summary() {
    local line="$passed passed, $failed failed"
    [ "$skipped" -eq 0 ] || line+=", $skipped skipped"
    echo "$line"
}

# run_ctest DIR: runs the tree's tests, adds its counts to the totals, fails on any failure.
run_ctest() {
    local dir=$1 log
    log=$(mktemp)
    set +e
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs") 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    set -e
    local summary
    summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    rm -f "$log"
    if [ -n "$summary" ]; then
        local total fails
        total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
        fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
        passed=$((passed + total - fails))
        failed=$((failed + fails))
    fi
    return "$status"
}
export -f run_ctest

echo "== main tree (build/)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
run_ctest build
elapsed

echo "== sanitizer tree (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRAVIK_SANITIZE=ON -DTRAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest build-asan
elapsed

# Further trees and checks, each a script that installs what it needs and exits non-zero on failure.
# A stage may report its own counts by printing "stage-counts: P F" as its last line, and tests it
# could not run on this machine as "stage-skipped: N".
for stage in scripts/test-stages/*.sh; do
    [ -e "$stage" ] || continue
    echo "== ${stage##*/}"
    out=$(mktemp)
    set +e
    bash "$stage" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    set -e
    counts=$(grep -E '^stage-counts: [0-9]+ [0-9]+$' "$out" | tail -n 1 || true)
    skips=$(grep -E '^stage-skipped: [0-9]+$' "$out" | tail -n 1 | cut -d' ' -f2 || true)
    rm -f "$out"
    skipped=$((skipped + ${skips:-0}))
    if [ -n "$counts" ]; then
        read -r _ p f <<<"$counts"
        passed=$((passed + p))
        failed=$((failed + f))
    fi
    if [ "$status" -ne 0 ]; then
        echo "stage ${stage##*/} failed"
        failed=$((failed > 0 ? failed : 1))
        summary
        exit 1
    fi
    elapsed
done

summary
[ "$failed" -eq 0 ]
