#!/usr/bin/env bash
# Installs what is needed, builds and runs the whole test suite. The build has the tests on and
# treats every warning as an error, whatever an earlier configure of the folder left in its cache.
#   --sanitize   build and test with AddressSanitizer and UndefinedBehaviorSanitizer instead
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

dir=build
args=(-DCALMORA_TESTS=ON -DCALMORA_WERROR=ON -DCALMORA_BENCH=ON)
if [ "${1:-}" = "--sanitize" ]; then
    dir=build-asan
    args=(-DCALMORA_TESTS=ON -DCALMORA_WERROR=ON -DCALMORA_SANITIZE=ON -DCALMORA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
bash scripts/build.sh "$dir" "${args[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A build without tests must not pass for a passing suite.
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$(nproc)" --timeout 300
