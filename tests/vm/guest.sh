#!/usr/bin/env bash
# Runs inside the virtual machine (scripts/test-stages/50-vm.sh) as root, from the repository root,
# with TRAVIK_BUILD (the main build tree) and TRAVIK_VM_RESULTS (a folder the host reads) set.
# Brings up vcan0 and vcan1, starts setting up one wine prefix for the whole boot
# (TRAVIK_VM_WINEPREFIX; a check that uses it calls wait_wine_prefix from scripts/wine.sh first), then runs every tests/vm/checks/*.sh in name order with bash. A check
# that prints "checks: P F" adds those counts, any other counts once by its exit status; a check
# that exits non-zero fails even if its counts do not say so. The totals go to
# $TRAVIK_VM_RESULTS/counts; each check's output to $TRAVIK_VM_RESULTS/checks/, and to the
# console when it fails.
set -u
results=$TRAVIK_VM_RESULTS
limit=${TRAVIK_VM_CHECK_SECONDS:-400}
mkdir -p "$results/checks"
# wine sets up a prefix once per boot, which takes minutes under emulation: it does so beside the
# first checks, and the checks that run wine come last and share it.
export TRAVIK_VM_WINEPREFIX=/tmp/wineprefix
source scripts/wine.sh
prepare_wine_prefix "$TRAVIK_VM_WINEPREFIX"

for interface in vcan0 vcan1; do
    if ! { ip link add dev "$interface" type vcan && ip link set "$interface" up; }; then
        echo "guest: cannot bring up $interface"
        exit 1
    fi
done

passed=0
failed=0
for check in tests/vm/checks/*.sh; do
    [ -e "$check" ] || continue
    name=${check##*/}
    log=$results/checks/${name%.sh}.log
    started=$SECONDS
    timeout -k 10 "$limit" bash "$check" </dev/null >"$log" 2>&1
    status=$?
    counts=$(tr -d '\r' <"$log" | grep -E '^checks: [0-9]+ [0-9]+$' | tail -n 1)
    if [ -n "$counts" ]; then
        read -r _ p f <<<"$counts"
        [ "$status" -eq 0 ] || [ "$f" -gt 0 ] || f=1
    elif [ "$status" -eq 0 ]; then
        p=1 f=0
    else
        p=0 f=1
    fi
    passed=$((passed + p))
    failed=$((failed + f))
    took=$((SECONDS - started))
    if [ "$f" -eq 0 ]; then
        echo "PASS $name: $p passed (${took} s)"
    else
        [ "$status" -ne 124 ] || echo "$name did not finish within $limit s"
        echo "FAIL $name: $p passed, $f failed, exit status $status (${took} s); its output:"
        tr -d '\r' <"$log" | tail -n 80 | sed 's/^/    /'
    fi
done
cp "$TRAVIK_VM_WINEPREFIX.log" "$results/wineprefix.log" 2>/dev/null
echo "$passed $failed" >"$results/counts"
