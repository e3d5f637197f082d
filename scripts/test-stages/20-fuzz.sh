#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each one briefly from its seed
# corpus. A crash, a sanitizer report or a failed check fails the stage.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/ensure-packages.sh
ensure_packages cmake ninja-build clang libclang-rt-14-dev zlib1g-dev

seconds=${TRAVIK_FUZZ_SECONDS:-20}
cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz

passed=0
failed=0
for target in build-fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    work=$(mktemp -d)
    seeds=fuzz/corpus/$name
    [ -d "$seeds" ] || seeds=
    echo "-- $name (${seconds} s)"
    if "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$name-" \
        "$work" $seeds 2>"build-fuzz/$name.log"; then
        passed=$((passed + 1))
        tail -n 2 "build-fuzz/$name.log"
    else
        failed=$((failed + 1))
        tail -n 40 "build-fuzz/$name.log"
        echo "$name failed: the input is in build-fuzz/$name-*"
    fi
    rm -rf "$work"
done
echo "stage-counts: $passed $failed"
[ "$failed" -eq 0 ]
