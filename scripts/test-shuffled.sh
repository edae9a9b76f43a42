#!/usr/bin/env bash
# Runs every test executable of a build whole, in one process each, its tests in a shuffled order:
# a test that leans on another's leftovers, or leaves some behind, fails here where CTest's one
# process per test would hide it. The seed is printed; the same seed gives the same order.
#   scripts/test-shuffled.sh [build folder] [seed]
# The seed is the second argument, else CALMORA_SHUFFLE_SEED, else one from today's date
# (so the order changes from day to day). Fails when any executable fails.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
seed=${2:-${CALMORA_SHUFFLE_SEED:-$((10#$(date -u +%y%j) % 99999 + 1))}}

shopt -s nullglob
binaries=()
for f in "$dir"/tests/test_*; do
    [ -f "$f" ] && [ -x "$f" ] && binaries+=("$f")
done
if [ ${#binaries[@]} -eq 0 ]; then
    echo "test-shuffled.sh: no test executables in $dir/tests; bash scripts/test.sh builds them in build" >&2
    exit 1
fi

export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=America/Sao_Paulo
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "Shuffled run of ${#binaries[@]} test executables in $dir, seed $seed"
echo "(again: bash scripts/test-shuffled.sh $dir $seed)"
run_one() {
    local binary=$1 seed=$2 logs=$3 name
    name=$(basename "$binary")
    if timeout 900 "$binary" --gtest_shuffle --gtest_random_seed="$seed" >"$logs/$name.log" 2>&1; then
        echo "passed  $name"
    else
        echo "FAILED  $name (exit $?)"
        touch "$logs/$name.failed"
    fi
}
export -f run_one
printf '%s\n' "${binaries[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seed" "$logs"

failed=("$logs"/*.failed)
for marker in "${failed[@]}"; do
    log=${marker%.failed}.log
    echo
    echo "---- $(basename "$log" .log), seed $seed ----"
    cat "$log"
done
if [ ${#failed[@]} -gt 0 ]; then
    echo
    echo "test-shuffled.sh: ${#failed[@]} of ${#binaries[@]} executables failed with seed $seed" >&2
    exit 1
fi
echo "All ${#binaries[@]} executables passed shuffled with seed $seed"
