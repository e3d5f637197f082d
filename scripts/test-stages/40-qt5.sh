#!/usr/bin/env bash
# The whole project built against Qt 5.15 (the Qt for 32-bit Windows consoles) in build-qt5/, and
# its tests run there. Ends with "stage-counts: P F" from CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/ensure-packages.sh
ensure_packages cmake ninja-build g++ qtbase5-dev libgl-dev fonts-dejavu-core zlib1g-dev \
    python3-can python3-serial

cmake -S . -B build-qt5 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAVIK_QT_MAJOR=5 -DTRAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build-qt5

log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
(cd build-qt5 && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)") 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
if [ -z "$summary" ]; then
    echo "FAIL: no CTest summary from build-qt5"
    echo "stage-counts: 0 1"
    exit 1
fi
total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary")
fails=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$summary")
echo "stage-counts: $((total - fails)) $fails"
exit "$status"
