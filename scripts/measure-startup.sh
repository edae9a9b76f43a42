#!/usr/bin/env bash
# Measures the program's start-up beside a minimal Qt Widgets window: the time from exec until the
# window has been shown and painted, and the peak memory until then. Both run with the same probe
# (bench/startup_probe.cpp, preloaded), which ends them right after their first frame, so neither
# program does any work for the measurement. Prints the medians of several runs per platform.
#
#   bash scripts/measure-startup.sh [runs]        (default 9 runs, after one warm-up run)
#
# Runs on the offscreen platform, and under Xvfb when xvfb-run is there.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=build-startup

if [ -z "${CALMORA_MEASURE_INNER:-}" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALMORA_TESTS=OFF -DCALMORA_BENCH=ON >/dev/null
    cmake --build "$build" --target CalmoraRNDS minimal_window startup_probe >/dev/null
fi

# The programs run from a folder of their own, so that the program's INI file stays out of the build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/client/CalmoraRNDS" "$build/bench/minimal_window" "$work/"
probe=$(realpath "$build/bench/libstartup_probe.so")

# One run: prints "<ms> <KiB>".
run_once() {
    local out
    out=$( (CALMORA_PROBE_T0=$EPOCHREALTIME LD_PRELOAD=$probe exec "$1") 2>&1 >/dev/null |
        sed -n 's/^startup-probe shown_ms=\([0-9.]*\) peak_kib=\([0-9]*\)$/\1 \2/p')
    if [ -z "$out" ]; then
        echo "no probe report from $1" >&2
        exit 1
    fi
    echo "$out"
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.2f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

measure_platform() {
    local label=$1
    declare -A ms kib
    for prog in minimal_window CalmoraRNDS; do
        run_once "$work/$prog" >/dev/null # warm-up: caches, fontconfig, and the program's INI file
        local results=()
        for _ in $(seq "$runs"); do
            results+=("$(run_once "$work/$prog")")
        done
        ms[$prog]=$(printf '%s\n' "${results[@]}" | cut -d' ' -f1 | median)
        kib[$prog]=$(printf '%s\n' "${results[@]}" | cut -d' ' -f2 | median)
    done
    printf '%-10s %-16s %10s %12s\n' "$label" "program" "shown (ms)" "peak (KiB)"
    for prog in minimal_window CalmoraRNDS; do
        printf '%-10s %-16s %10s %12s\n' "" "$prog" "${ms[$prog]}" "${kib[$prog]}"
    done
    awk -v a="${ms[CalmoraRNDS]}" -v b="${ms[minimal_window]}" -v c="${kib[CalmoraRNDS]}" -v d="${kib[minimal_window]}" \
        'BEGIN { printf "%-10s %-16s %9.2fx %11.2fx\n", "", "ratio", a / b, c / d }'
}

echo "median of $runs runs each"
if [ -n "${CALMORA_MEASURE_INNER:-}" ]; then
    QT_QPA_PLATFORM=xcb measure_platform xvfb
    exit 0
fi
QT_QPA_PLATFORM=offscreen measure_platform offscreen
if command -v xvfb-run >/dev/null; then
    CALMORA_MEASURE_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$runs" | tail -n +2
fi
