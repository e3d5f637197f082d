#!/usr/bin/env bash
# The 32-bit Windows interface test (tests/win32, cross-built into TRAVIK_VM_WIN32 by the host)
# under wine, on the guest's kernel, which starts 32-bit programs. The host runs it itself when
# its own kernel can; then TRAVIK_VM_WIN32 is empty and this prints "checks: 0 0".
set -euo pipefail
source scripts/wine.sh
build=${TRAVIK_VM_WIN32:-}
if [ -z "$build" ]; then
    echo "the host ran the Windows interface test itself"
    echo "checks: 0 0"
    exit 0
fi
wait_wine_prefix "$TRAVIK_VM_WINEPREFIX"
use_wine_prefix "$TRAVIK_VM_WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cd "$build"
wine "$build/bin/tst_win32_loader.exe" </dev/null
