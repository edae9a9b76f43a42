#!/usr/bin/env bash
# The cost of one action ("Gerar Evidência": the token request with the clinic's certificate, then
# the submission of the document) against local servers, beside the curl command line doing the
# same two exchanges with the same certificate. Prints the median of each and their ratio.
# Installs what is needed first, as scripts/run.sh does.
#   scripts/measure-action.sh [build folder] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
runs=${2:-41}

bash scripts/install-deps.sh
# The tool is built with the tests: a folder configured without them gets them, and keeps every
# other setting (scripts/test.sh's folder stays as that script left it).
cmake -S . -B "$dir" -G Ninja -DCALMORA_TESTS=ON >/dev/null
cmake --build "$dir" --target measure_action >/dev/null
tool="$dir/tests/measure_action"

info=$(mktemp)
log=$(mktemp)
"$tool" serve >"$info" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -f "$info" "$log"' EXIT
until grep -q '^READY=1' "$info"; do
    kill -0 "$server" 2>/dev/null || { echo "the servers did not start" >&2; exit 1; }
    sleep 0.1
done
while IFS= read -r line; do
    export "${line%%=*}=${line#*=}"
done <"$info"
export QT_QPA_PLATFORM=offscreen

median() {
    sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# One process, many actions: the program is started once and used for many doses.
times=$("$tool" actions "$runs" 2>"$log") || { cat "$log" >&2; exit 1; }
action=$(median <<<"$times")

# One curl process per action, each with both exchanges, as a script around curl would do it.
curl_once() {
    curl -sS --fail -o /dev/null --tlsv1.2 --cacert "$CA_FILE" --cert "$CERT_FILE" --key "$KEY_FILE" \
        -H 'Cache-Control: no-cache' -H 'Connection: Keep-Alive' --compressed "${AUTH_URL}token" \
        --next -sS --fail -o /dev/null --tlsv1.2 --cacert "$CA_FILE" \
        -H 'X-Authorization-Server: Bearer tok-1' -H 'Authorization: 12345678909' \
        -H 'Content-Type: application/json+fhir' --data-binary "@$BODY_FILE" "${SERVICES_URL}fhir/r4/Bundle"
}
curl_once
command_line=$(for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    curl_once
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e6 }'
done | median)

awk -v a="$action" -v c="$command_line" -v n="$runs" 'BEGIN {
    printf "runs:                    %d\n", n
    printf "action (median):         %.1f ms\n", a
    printf "curl command line:       %.1f ms\n", c
    printf "action / command line:   %.2f\n", a / c
}'
