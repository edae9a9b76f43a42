#!/usr/bin/env bash
# Installs what is needed, builds and starts the program. It builds in a folder of its own
# (build-run), so that the test suite's build (build, scripts/test.sh) keeps its settings.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build-run -DCALMORA_TESTS=OFF -DCALMORA_BENCH=OFF
exec ./build-run/client/CalmoraRNDS
