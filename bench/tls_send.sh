#!/usr/bin/env bash
# A 100 MB attachment sent over TLS (STARTTLS) to a loopback SMTP sink (bench/smtp_sink.py with
# a certificate from a throwaway CA made here): zenmar encoding the attachment itself (-starttls
# -cafile:), against curl doing the same job over the same TLS (smtp:// with --ssl-reqd and the
# same CA, the file attached with -F as bench/attachment.sh does in plain text), in turns, one
# run of each after the other. A third line, for comparison only, is curl sending zenmar's
# message already encoded (it then does no MIME work at all): the cost of the encryption and
# the transfer alone. Prints the median and the best wall time of each, zenmar's median over
# curl's, and zenmar's peak resident memory (/usr/bin/time -v).
# Targets: zenmar's time at most 0.5 times curl's (both attaching the file); zenmar's peak
# memory under 24 MB.
# Before timing, the message zenmar sent is kept: its attachment must decode to the file, and
# curl sends that same message, which the sink must receive byte for byte.
# Usage: bench/tls_send.sh   (from anywhere; ZENMAR_BIN=path picks another build of the program,
# RUNS=n the number of timed runs of each, 3 by default, MEGABYTES=n the attachment size).
# Installs curl, openssl and time when missing. Exit code 1 when a target is missed.
set -euo pipefail
source "$(dirname "$0")/sender_common.sh"
source "$root/bench/tls_common.sh"
megabytes=${MEGABYTES:-100}

# Target: zenmar's time over curl's, at most this.
max_time_ratio=0.5
# Target: zenmar's peak resident memory, below this many KB.
max_peak_kb=24576

missing=()
command -v curl >/dev/null || missing+=(curl)
command -v openssl >/dev/null || missing+=(openssl)
[ -x /usr/bin/time ] || missing+=(time)
install_packages "${missing[@]}"

make_tls_files "$work/tls"
tls_sink=(--cert "$work/tls/server.pem" --key "$work/tls/server.key")
echo "text" > "$work/body.txt"
head -c "$(( megabytes * 1024 * 1024 ))" /dev/urandom > "$work/data.bin"

# commands PORT: the senders' command lines, in the arrays send_zenmar, send_curl (attaching the
# file) and send_curl_raw (the encoded message as it is).
commands() {
    send_zenmar=("$bin" -host:127.0.0.1 -port:"$1" -starttls -cafile:"$work/tls/ca.pem"
        -from:a@b.c -to:d@e.f -s:Bench -msg:text -a:"$work/data.bin")
    send_curl_raw=(curl -s -S --ssl-reqd --cacert "$work/tls/ca.pem" "smtp://127.0.0.1:$1"
        --mail-from a@b.c --mail-rcpt d@e.f -T "$work/message.eml")
    send_curl=(curl -s -S --ssl-reqd --cacert "$work/tls/ca.pem" "smtp://127.0.0.1:$1"
        --mail-from a@b.c --mail-rcpt d@e.f
        -H "From: a@b.c" -H "To: d@e.f" -H "Subject: Bench" -F "=text" -F "=@$work/data.bin;encoder=base64")
}

# wait_saved FILE: waits (10 s at most) until the sink has written FILE.
wait_saved() {
    local tries=0
    while [ ! -s "$1" ] && [ "$tries" -lt 200 ]; do tries=$((tries + 1)); sleep 0.05; done
}

# prepare: zenmar sends once to a sink that keeps the message; its attachment must be the file,
# and the message becomes curl's input. curl's copy of it, kept by the same sink, must be the
# same bytes.
prepare() {
    mkdir -p "$work/saved"
    start_sink check --save "$work/saved" "${tls_sink[@]}"
    commands "$sink_port"
    if ! "${send_zenmar[@]}" < "$work/body.txt" > "$work/check.out" 2>&1; then
        echo "zenmar could not send:" >&2
        cat "$work/check.out" >&2
        exit 1
    fi
    wait_saved "$work/saved/1.eml"
    "$python" - "$work/saved/1.eml" "$work/data.bin" <<'EOF'
import email, sys
message = email.message_from_bytes(open(sys.argv[1], "rb").read())
wanted = open(sys.argv[2], "rb").read()
parts = [p for p in message.walk() if p.get("Content-Transfer-Encoding", "").lower() == "base64"]
if len(parts) != 1 or parts[0].get_payload(decode=True) != wanted:
    sys.exit("zenmar: the attachment the sink received differs from the file")
EOF
    mv "$work/saved/1.eml" "$work/message.eml"
    if ! "${send_curl_raw[@]}" > "$work/check.out" 2>&1; then
        echo "curl could not send:" >&2
        cat "$work/check.out" >&2
        exit 1
    fi
    wait_saved "$work/saved/2.eml"
    if ! cmp -s "$work/saved/2.eml" "$work/message.eml"; then
        echo "curl: the message the sink received differs from the one it sent" >&2
        exit 1
    fi
    kill "${sink_pids[-1]}" 2>/dev/null || true
    wait "${sink_pids[-1]}" 2>/dev/null || true
    rm -rf "$work/saved"
}

prepare
start_sink timing "${tls_sink[@]}"
commands "$sink_port"

zenmar_times=() curl_times=() raw_times=() zenmar_kb=0 curl_kb=0 raw_kb=0
for _ in $(seq "$runs"); do
    run_once zenmar "$work/body.txt" "${send_zenmar[@]}"
    zenmar_times+=("$(awk -v ns="$took_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')")
    [ "$run_kb" -le "$zenmar_kb" ] || zenmar_kb=$run_kb
    run_once curl "$work/body.txt" "${send_curl[@]}"
    curl_times+=("$(awk -v ns="$took_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')")
    [ "$run_kb" -le "$curl_kb" ] || curl_kb=$run_kb
    run_once curl_raw "$work/body.txt" "${send_curl_raw[@]}"
    raw_times+=("$(awk -v ns="$took_ns" 'BEGIN { printf "%.3f", ns / 1e9 }')")
    [ "$run_kb" -le "$raw_kb" ] || raw_kb=$run_kb
done
zenmar_median=$(median "${zenmar_times[@]}")
curl_median=$(median "${curl_times[@]}")
raw_median=$(median "${raw_times[@]}")

message_mb=$(awk -v b="$(stat -c %s "$work/message.eml")" 'BEGIN { printf "%.1f", b / 1048576 }')
echo "A ${megabytes} MB attachment over STARTTLS (message of $message_mb MB), $runs runs each," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %10s  %s\n' program median best peak_KB "all runs (s)"
fastest() { printf '%s\n' "$@" | sort -g | head -1; }
printf '%-8s %10s %10s %10s  %s\n' zenmar "$zenmar_median" "$(fastest "${zenmar_times[@]}")" \
    "$zenmar_kb" "${zenmar_times[*]}"
printf '%-8s %10s %10s %10s  %s\n' curl "$curl_median" "$(fastest "${curl_times[@]}")" \
    "$curl_kb" "${curl_times[*]}"
printf '%-8s %10s %10s %10s  %s\n' curl_raw "$raw_median" "$(fastest "${raw_times[@]}")" \
    "$raw_kb" "${raw_times[*]}"
raw_ratio=$(awk -v z="$zenmar_median" -v c="$raw_median" 'BEGIN { printf "%.3f", (c > 0 ? z / c : 0) }')
echo "time ratio zenmar / curl_raw (medians, curl sending the message already encoded) = $raw_ratio"
ratio=$(awk -v z="$zenmar_median" -v c="$curl_median" 'BEGIN { printf "%.3f", (c > 0 ? z / c : 0) }')
ok=$(awk -v r="$ratio" -v t="$max_time_ratio" 'BEGIN { print (r + 0 > 0 && r + 0 <= t + 0 ? 1 : 0) }')
printf 'time ratio zenmar / curl (medians) = %s (target <= %s): ' "$ratio" "$max_time_ratio"
verdict "$ok"
ok=$(( zenmar_kb < max_peak_kb ? 1 : 0 ))
printf 'zenmar peak memory = %s KB (target < %s KB): ' "$zenmar_kb" "$max_peak_kb"
verdict "$ok"

[ "$failures" = 0 ]
