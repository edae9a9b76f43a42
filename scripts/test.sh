#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite.
#   --sanitize   build and test with AddressSanitizer and UndefinedBehaviorSanitizer instead
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

dir=build
args=()
if [ "${1:-}" = "--sanitize" ]; then
    dir=build-asan
    args=(-DCALMORA_SANITIZE=ON -DCALMORA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
bash scripts/build.sh "$dir" "${args[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
