#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the main tree (build/), the same tests under
# AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/), then the further stages in
# scripts/test-stages/. Ends with one line counting every test of every tree.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${TRAVIK_BUILD_PACKAGES[@]}" python3-can python3-serial clang libclang-rt-14-dev xauth xvfb

jobs=$(nproc)
passed=0
failed=0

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

echo "== sanitizer tree (build-asan/)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTRAVIK_SANITIZE=ON -DTRAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest build-asan

# Further trees and checks, each a script that installs what it needs and exits non-zero on failure.
# A stage may report its own counts by printing "stage-counts: P F" as its last line.
for stage in scripts/test-stages/*.sh; do
    [ -e "$stage" ] || continue
    echo "== ${stage##*/}"
    out=$(mktemp)
    set +e
    bash "$stage" 2>&1 | tee "$out"
    status=${PIPESTATUS[0]}
    set -e
    counts=$(grep -E '^stage-counts: [0-9]+ [0-9]+$' "$out" | tail -n 1 || true)
    rm -f "$out"
    if [ -n "$counts" ]; then
        read -r _ p f <<<"$counts"
        passed=$((passed + p))
        failed=$((failed + f))
    fi
    if [ "$status" -ne 0 ]; then
        echo "stage ${stage##*/} failed"
        echo "$passed passed, $((failed > 0 ? failed : 1)) failed"
        exit 1
    fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
