#!/usr/bin/env bash
# A batch of small messages over one connection to a loopback SMTP sink (bench/smtp_sink.py):
# zenmar with an import file (-import) against curl uploading one file per message with a URL
# glob (-T 'msg[1-N].txt'), which curl sends over one connection too. Prints the best wall time
# of a few runs and the messages per second of each, side by side, and zenmar's rate over curl's.
# Target: zenmar reaches at least 1.5 times curl's messages per second.
# Every run is checked: the sink must have taken all messages over a single connection.
# Usage: bench/batch.sh   (from anywhere; ZENMAR_BIN=path picks another build of the program,
# RUNS=n the number of timed runs, 5 by default, MESSAGES=n the batch size, 1000 by default).
# Installs curl and time when missing. Exit code 1 when the target is missed.
set -euo pipefail
source "$(dirname "$0")/sender_common.sh"
runs=${RUNS:-5}
messages=${MESSAGES:-1000}

# Target: zenmar's messages per second over curl's, at least this.
min_rate_ratio=1.5

missing=()
command -v curl >/dev/null || missing+=(curl)
[ -x /usr/bin/time ] || missing+=(time)
install_packages "${missing[@]}"

# The same messages for both: zenmar's import items, and for curl whole messages carrying the
# header lines that zenmar writes, so that both send about as many bytes.
mkdir "$work/curl"
"$python" - "$work" "$messages" <<'EOF'
import email.utils, sys
work, count = sys.argv[1], int(sys.argv[2])
with open(f"{work}/import.txt", "w") as items:
    for n in range(1, count + 1):
        text = f"Hello, this is message {n} of the batch.\nA second line of text.\n"
        items.write(f"Message:\nTo: d@e.f\nFrom: a@b.c\nSubject: Message {n}\nContents:\n{text}")
        with open(f"{work}/curl/msg{n}.txt", "w", newline="") as single:
            single.write(
                f"To: d@e.f\r\nFrom: a@b.c\r\nSubject: Message {n}\r\nMIME-Version: 1.0\r\n"
                f"Date: {email.utils.formatdate(localtime=True)}\r\n"
                "Content-Type: text/plain; charset=us-ascii\r\n"
                "Content-Transfer-Encoding: 7bit\r\n\r\n" + text.replace("\n", "\r\n"))
EOF
: > "$work/empty"

start_sink timing

# check_connections NAME: the sink's stats since the last truncation must show one connection
# per timed run, each with the whole batch.
check_connections() {
    local lines bad
    lines=$(sink_connections timing "$runs")
    bad=$(awk -v n="$messages" '$2 != n' <<< "$lines")
    if [ "$(wc -l <<< "$lines")" != "$runs" ] || [ -n "$bad" ]; then
        echo "$1: the sink did not get $messages messages over one connection per run:" >&2
        echo "$lines" >&2
        exit 1
    fi
    : > "$work/timing.stats"
}

: > "$work/timing.stats"
measure zenmar "$work/empty" "$bin" -host:127.0.0.1 -port:"$sink_port" -import \
    -file:"$work/import.txt"
zenmar_seconds=$best_seconds
check_connections zenmar
sent=$(grep -c '^Sent ' "$work/zenmar.out" || true)
if [ "$sent" != "$messages" ]; then
    echo "zenmar reported $sent messages sent, not $messages" >&2
    exit 1
fi

measure curl "$work/empty" curl -s -S "smtp://127.0.0.1:$sink_port" --mail-from a@b.c \
    --mail-rcpt d@e.f -T "$work/curl/msg[1-$messages].txt"
curl_seconds=$best_seconds
check_connections curl

rate() { awk -v n="$messages" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }
zenmar_rate=$(rate "$zenmar_seconds")
curl_rate=$(rate "$curl_seconds")

printf '%-10s %-8s %10s %14s\n' "batch" "program" "seconds" "messages/s"
printf '%-10s %-8s %10s %14s\n' "$messages" zenmar "$zenmar_seconds" "$zenmar_rate"
printf '%-10s %-8s %10s %14s\n' "$messages" curl "$curl_seconds" "$curl_rate"
ratio=$(awk -v z="$zenmar_rate" -v c="$curl_rate" 'BEGIN { printf "%.2f", (c > 0 ? z / c : 0) }')
ok=$(awk -v r="$ratio" -v t="$min_rate_ratio" 'BEGIN { print (r + 0 >= t + 0 ? 1 : 0) }')
printf '%-10s rate ratio zenmar / curl = %s (target >= %s): ' "$messages" "$ratio" "$min_rate_ratio"
verdict "$ok"

[ "$failures" = 0 ]
