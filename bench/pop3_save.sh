#!/usr/bin/env bash
# Saving a whole mailbox: 200 messages of 500 KB on a loopback POP3 server
# (bench/pop3_server.py), fetched over one connection by zenmar saving them all to one file
# (-file:) and by one curl process fetching the same messages with a URL glob
# (pop3://user:pass@127.0.0.1:PORT/[1-200], each to a file of its own). Prints the best wall
# time of a few runs of each, side by side, zenmar's time over curl's, and zenmar's peak
# resident memory (/usr/bin/time -v).
# Every run is checked: one connection with 200 retrievals per program, and the saved bytes.
# With --tls the server speaks implicit TLS with a certificate from a throwaway CA made here:
# zenmar runs with -tls -cafile:, curl with pop3s:// and the same CA. Target there: zenmar's
# median time at most 1.0 times curl's (exit code 1 when missed).
# Usage: bench/pop3_save.sh [--tls]   (from anywhere; ZENMAR_BIN=path picks another build of
# the program, RUNS=n the number of timed runs, 3 by default, MESSAGES=n and SIZE=bytes the
# mailbox). Installs curl and time (and openssl with --tls) when missing.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tls=0
if [ "${1:-}" = --tls ]; then tls=1; fi
# Target with --tls: zenmar's median time over curl's, at most this.
max_tls_ratio=1.0
bin=${ZENMAR_BIN:-$root/build/zenmar}
python=$(command -v python3)
runs=${RUNS:-3}
messages=${MESSAGES:-200}
size=${SIZE:-512000}

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$bin" ]; then
    echo "no program at $bin (build it, or set ZENMAR_BIN)" >&2
    exit 1
fi
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

# install_packages PACKAGE...: Debian packages, without recommended ones.
install_packages() {
    [ "$#" -gt 0 ] || return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    {
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" ||
            { $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y --no-install-recommends "$@"; }
    } >/dev/null 2>&1 || { echo "could not install: $*" >&2; exit 1; }
}
missing=()
command -v curl >/dev/null || missing+=(curl)
[ -x /usr/bin/time ] || missing+=(time)
[ "$tls" = 0 ] || command -v openssl >/dev/null || missing+=(openssl)
install_packages "${missing[@]}"

server_tls=() zenmar_tls=() curl_tls=() scheme=pop3
if [ "$tls" = 1 ]; then
    source "$root/bench/tls_common.sh"
    make_tls_files "$work/tls"
    server_tls=(--cert "$work/tls/server.pem" --key "$work/tls/server.key")
    zenmar_tls=(-tls -cafile:"$work/tls/ca.pem")
    curl_tls=(--cacert "$work/tls/ca.pem")
    scheme=pop3s
fi

"$python" "$root/bench/pop3_server.py" --port-file "$work/port" --stats "$work/stats" \
    --messages "$messages" --size "$size" --max-seconds 3600 "${server_tls[@]}" &
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the POP3 server did not start" >&2; exit 1; }
port=$(cat "$work/port")

# Sizes the server works with: all messages on the wire (CRLF lines, no end lines) and one
# body as the reader stores it (LF lines).
read -r mailbox_bytes body_lf_bytes < <(PYTHONDONTWRITEBYTECODE=1 "$python" - "$root/bench" "$size" "$messages" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import importlib
server = importlib.import_module("pop3_server")
body = server.build_body(int(sys.argv[2]))
total = sum(len(server.message(n, body)) for n in range(1, int(sys.argv[3]) + 1))
print(total, len(body.replace(b"\r\n", b"\n")))
PY
)

# check_connection NAME: the last run made one connection with every message retrieved.
check_connection() {
    local tries=0
    while [ ! -s "$work/stats" ] && [ "$tries" -lt 100 ]; do tries=$((tries + 1)); sleep 0.05; done
    local lines retrs
    lines=$(wc -l < "$work/stats")
    retrs=$(awk '{ print $2 }' "$work/stats" | head -1)
    if [ "$lines" != 1 ] || [ "$retrs" != "$messages" ]; then
        echo "$1: expected one connection with $messages retrievals, got:" >&2
        cat "$work/stats" >&2
        exit 1
    fi
}

# check_saved NAME: the bytes the program saved.
check_saved() {
    local got expected
    if [ "$1" = zenmar ]; then
        got=$(stat -c %s "$work/zenmar/out.txt")
        expected=$(( messages * (body_lf_bytes + 1) ))
    else
        got=$(cat "$work"/curl/msg_* | wc -c)
        expected=$mailbox_bytes
        local files
        files=$(ls "$work"/curl | wc -l)
        [ "$files" = "$messages" ] || { echo "curl saved $files files" >&2; exit 1; }
    fi
    if [ "$got" != "$expected" ]; then
        echo "$1 saved $got bytes, expected $expected" >&2
        exit 1
    fi
}

# run_timed NAME COMMAND...: runs the command `runs` times in $work/NAME (emptied before each
# run); sets best_seconds, median_seconds and peak_kb (largest peak resident memory over the
# runs).
run_timed() {
    local name=$1; shift
    local best="" peak=0 times=()
    for _ in $(seq "$runs"); do
        rm -rf "$work/$name" "$work/stats"
        mkdir "$work/$name"
        local start end status=0
        start=$(date +%s%N)
        (cd "$work/$name" && /usr/bin/time -v -o "$work/$name.time" "$@" \
            > "$work/$name.out" 2> "$work/$name.err") || status=$?
        end=$(date +%s%N)
        if [ "$status" != 0 ]; then
            echo "$name failed (exit code $status):" >&2
            tail -n 5 "$work/$name.out" "$work/$name.err" >&2
            exit 1
        fi
        check_connection "$name"
        check_saved "$name"
        local took=$(( end - start ))
        times+=("$took")
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
        local kb
        kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
        if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
    done
    best_seconds=$(awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }')
    median_seconds=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 }
        END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.3f", m / 1e9 }')
    peak_kb=$peak
}

run_timed zenmar "$bin" -host:127.0.0.1 -port:"$port" "${zenmar_tls[@]}" -user:reader \
    -pass:secret -file:out.txt
zenmar_seconds=$best_seconds zenmar_median=$median_seconds
zenmar_kb=$peak_kb

run_timed curl curl -s -S "${curl_tls[@]}" "$scheme://reader:secret@127.0.0.1:$port/[1-$messages]" \
    -o "msg_#1"
curl_seconds=$best_seconds curl_median=$median_seconds
curl_kb=$peak_kb

total_mb=$(awk -v b="$mailbox_bytes" 'BEGIN { printf "%.1f", b / 1048576 }')
over=""
[ "$tls" = 0 ] || over=" over TLS"
echo "Mailbox: $messages messages of about $size bytes ($total_mb MB)$over, best and median of" \
    "$runs runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %12s\n' program best median peak_KB
printf '%-8s %10s %10s %12s\n' zenmar "$zenmar_seconds" "$zenmar_median" "$zenmar_kb"
printf '%-8s %10s %10s %12s\n' curl "$curl_seconds" "$curl_median" "$curl_kb"
awk -v z="$zenmar_seconds" -v c="$curl_seconds" \
    'BEGIN { printf "zenmar time / curl time: %.2f\n", (c > 0 ? z / c : 0) }'
ratio=$(awk -v z="$zenmar_median" -v c="$curl_median" 'BEGIN { printf "%.2f", (c > 0 ? z / c : 0) }')
echo "zenmar time / curl time (medians): $ratio"
echo "zenmar peak memory: $zenmar_kb KB"
if [ "$tls" = 1 ]; then
    ok=$(awk -v r="$ratio" -v t="$max_tls_ratio" 'BEGIN { print (r + 0 > 0 && r + 0 <= t + 0) }')
    printf 'over TLS, median ratio %s (target <= %s): ' "$ratio" "$max_tls_ratio"
    if [ "$ok" = 1 ]; then echo PASS; else echo FAIL; exit 1; fi
fi
