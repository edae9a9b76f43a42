#!/usr/bin/env bash
# Measures the program's start-up beside a minimal Qt Widgets window: the time from exec until the
# window has been shown and painted, the peak memory until then, and the peak memory once the
# program has run on for a moment (work a program puts off until its window shows counts there).
# Both run with the same probe (bench/startup_probe.cpp, preloaded), which ends them after that,
# so neither program does any work for the measurement. The two programs take turns, run by run,
# so that a change in the machine's load falls on both. Prints the medians per platform.
#
#   bash scripts/measure-startup.sh [runs]        (default 9 runs, after one warm-up run)
#
# Installs what is needed first, as scripts/run.sh does. Runs on the offscreen platform, and under
# Xvfb when xvfb-run is there. The build folder is build-startup unless CALMORA_STARTUP_BUILD names
# another.
#
# Both programs run with a home folder of their own whose NSS database holds one certificate with
# its key, as a clinic's computer has: the program lists the user's certificates while its window
# is created, and an empty home would leave that out.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
build=${CALMORA_STARTUP_BUILD:-build-startup}

if [ -z "${CALMORA_MEASURE_INNER:-}" ]; then
    bash scripts/install-deps.sh
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCALMORA_TESTS=OFF -DCALMORA_BENCH=ON >/dev/null
    cmake --build "$build" --target CalmoraRNDS minimal_window startup_probe >/dev/null
fi

# The programs run from a folder of their own, so that the program's INI file stays out of the build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/client/CalmoraRNDS" "$build/bench/minimal_window" "$work/"
probe=$(realpath "$build/bench/libstartup_probe.so")

export HOME="$work/home"
mkdir -p "$HOME/.pki/nssdb"
if command -v certutil >/dev/null; then
    certutil -N -d "sql:$HOME/.pki/nssdb" --empty-password
    head -c 64 /dev/urandom >"$work/noise"
    certutil -S -x -n "Clinica" -s "CN=CLINICA EXEMPLO LTDA:12345678000199,O=ICP-Brasil,C=BR" -t "u,u,u" \
        -k rsa -g 2048 -v 12 -z "$work/noise" -d "sql:$HOME/.pki/nssdb" >/dev/null 2>&1
else
    echo "certutil is missing: the runs go without a certificate database" >&2
fi

# One run: prints "<ms> <KiB at shown> <KiB settled>".
run_once() {
    local out
    out=$( (CALMORA_PROBE_T0=$EPOCHREALTIME LD_PRELOAD=$probe exec "$1") 2>&1 >/dev/null |
        sed -n 's/^startup-probe shown_ms=\([0-9.]*\) peak_kib=\([0-9]*\) settled_peak_kib=\([0-9]*\)$/\1 \2 \3/p')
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
    local label=$1 prog
    declare -A results ms kib settled
    for prog in minimal_window CalmoraRNDS; do
        run_once "$work/$prog" >/dev/null # warm-up: caches, fontconfig, and the program's INI file
    done
    for _ in $(seq "$runs"); do
        for prog in minimal_window CalmoraRNDS; do
            results[$prog]+="$(run_once "$work/$prog")"$'\n'
        done
    done
    for prog in minimal_window CalmoraRNDS; do
        ms[$prog]=$(printf '%s' "${results[$prog]}" | cut -d' ' -f1 | median)
        kib[$prog]=$(printf '%s' "${results[$prog]}" | cut -d' ' -f2 | median)
        settled[$prog]=$(printf '%s' "${results[$prog]}" | cut -d' ' -f3 | median)
    done
    printf '%-10s %-16s %10s %12s %14s\n' "$label" "program" "shown (ms)" "peak (KiB)" "settled (KiB)"
    for prog in minimal_window CalmoraRNDS; do
        printf '%-10s %-16s %10s %12s %14s\n' "" "$prog" "${ms[$prog]}" "${kib[$prog]}" "${settled[$prog]}"
    done
    awk -v a="${ms[CalmoraRNDS]}" -v b="${ms[minimal_window]}" -v c="${kib[CalmoraRNDS]}" -v d="${kib[minimal_window]}" \
        -v e="${settled[CalmoraRNDS]}" -v f="${settled[minimal_window]}" \
        'BEGIN { printf "%-10s %-16s %9.2fx %11.2fx %13.2fx\n", "", "ratio", a / b, c / d, e / f }'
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
