#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the console.
# Com1 is the simulated adapter unless TRAVIK_COM1 already says otherwise.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/ensure-packages.sh
ensure_packages "${TRAVIK_BUILD_PACKAGES[@]}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRAVIK_BUILD_TESTS=OFF -DTRAVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build

export TRAVIK_COM1="${TRAVIK_COM1:-sim}"
exec build/bin/travik-console "$@"
