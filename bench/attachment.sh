#!/usr/bin/env bash
# One message with a binary attachment, sent to a loopback SMTP sink (bench/smtp_sink.py) by
# zenmar, by curl and by GNU mailutils' mail, each encoding the attachment as base64. For a
# 1 MB and a 100 MB attachment: the best wall time of a few runs and the peak resident memory
# (/usr/bin/time -v) of each program, side by side, and zenmar's time against the faster of the
# other two.
# Targets: with 100 MB, zenmar's time at most 0.5 times the faster other program's; zenmar's
# peak memory under 16 MB with 1 MB and with 100 MB.
# Before timing, one send of each program with the 1 MB file is checked: the attachment decoded
# from the message the sink received must equal the file.
# Usage: bench/attachment.sh   (from anywhere; ZENMAR_BIN=path picks another build of the
# program, RUNS=n the number of timed runs, 3 by default). Installs curl, mailutils and time
# when missing. Exit code 1 when a target is missed.
set -euo pipefail
source "$(dirname "$0")/sender_common.sh"

# Target: zenmar's time over the faster other program's, at most this.
max_time_ratio=0.5
# Target: zenmar's peak resident memory, below this many KB.
max_peak_kb=16384

missing=()
command -v curl >/dev/null || missing+=(curl)
command -v mail.mailutils >/dev/null || missing+=(mailutils)
[ -x /usr/bin/time ] || missing+=(time)
install_packages "${missing[@]}"
mail_bin=$(command -v mail.mailutils)

echo "text" > "$work/body.txt"

# commands PORT FILE: the three senders' command lines, in the arrays send_zenmar, send_curl
# and send_mail; each reads the message text ("text") from standard input or takes it as an
# option.
commands() {
    send_zenmar=("$bin" -host:127.0.0.1 -port:"$1" -from:a@b.c -to:d@e.f -s:Bench -msg:text -a:"$2")
    send_curl=(curl -s -S "smtp://127.0.0.1:$1" --mail-from a@b.c --mail-rcpt d@e.f
        -H "From: a@b.c" -H "To: d@e.f" -H "Subject: Bench" -F "=text" -F "=@$2;encoder=base64")
    # No configuration files: the transport is the sink, nothing else is read.
    send_mail=("$mail_bin" --no-config -n -E "set sendmail=smtp://127.0.0.1:$1" -r a@b.c
        -s Bench -A "$2" d@e.f)
}

# check_delivery: each program sends the 1 MB file once to a sink that keeps the messages; the
# base64 part decoded from each must be the file itself.
check_delivery() {
    mkdir -p "$work/saved"
    start_sink check --save "$work/saved"
    local program
    for program in zenmar curl mail; do
        rm -f "$work/saved"/*.eml
        commands "$sink_port" "$work/data.bin"
        local command
        case $program in
            zenmar) command=("${send_zenmar[@]}") ;;
            curl) command=("${send_curl[@]}") ;;
            mail) command=("${send_mail[@]}") ;;
        esac
        if ! "${command[@]}" < "$work/body.txt" > "$work/check.out" 2>&1; then
            echo "$program could not send:" >&2
            cat "$work/check.out" >&2
            exit 1
        fi
        local tries=0
        while [ ! -s "$work/saved/1.eml" ] && [ "$tries" -lt 100 ]; do
            tries=$((tries + 1)); sleep 0.05
        done
        "$python" - "$work/saved/1.eml" "$work/data.bin" "$program" <<'EOF'
import email, sys
message = email.message_from_bytes(open(sys.argv[1], "rb").read())
wanted = open(sys.argv[2], "rb").read()
parts = [p for p in message.walk() if p.get("Content-Transfer-Encoding", "").lower() == "base64"]
if len(parts) != 1 or parts[0].get_payload(decode=True) != wanted:
    sys.exit(f"{sys.argv[3]}: the attachment the sink received differs from the file")
EOF
        # The check sink numbers messages across connections: a new one for each program.
        kill "${sink_pids[-1]}" 2>/dev/null || true
        wait "${sink_pids[-1]}" 2>/dev/null || true
        [ "$program" = mail ] || start_sink check --save "$work/saved"
    done
    rm -rf "$work/saved"
}

start_sink timing
timing_port=$sink_port

printf '%-10s %-8s %10s %10s\n' "attachment" "program" "seconds" "peak KB"
for megabytes in 1 100; do
    head -c "$(( megabytes * 1024 * 1024 ))" /dev/urandom > "$work/data.bin"
    if [ "$megabytes" = 1 ]; then check_delivery; fi
    commands "$timing_port" "$work/data.bin"

    measure zenmar "$work/body.txt" "${send_zenmar[@]}"
    zenmar_seconds=$best_seconds zenmar_kb=$peak_kb
    measure curl "$work/body.txt" "${send_curl[@]}"
    curl_seconds=$best_seconds curl_kb=$peak_kb
    measure mail "$work/body.txt" "${send_mail[@]}"
    mail_seconds=$best_seconds mail_kb=$peak_kb

    printf '%-10s %-8s %10s %10s\n' "${megabytes} MB" zenmar "$zenmar_seconds" "$zenmar_kb"
    printf '%-10s %-8s %10s %10s\n' "${megabytes} MB" curl "$curl_seconds" "$curl_kb"
    printf '%-10s %-8s %10s %10s\n' "${megabytes} MB" mail "$mail_seconds" "$mail_kb"
    faster=$(awk -v c="$curl_seconds" -v m="$mail_seconds" 'BEGIN { print (c < m ? c : m) }')
    ratio=$(awk -v z="$zenmar_seconds" -v f="$faster" 'BEGIN { printf "%.3f", (f > 0 ? z / f : 0) }')
    if [ "$megabytes" = 100 ]; then
        ok=$(awk -v r="$ratio" -v t="$max_time_ratio" 'BEGIN { print (r != "" && r + 0 <= t + 0 ? 1 : 0) }')
        printf '%-10s time ratio zenmar / faster other = %s (target <= %s): ' "${megabytes} MB" \
            "$ratio" "$max_time_ratio"
        verdict "$ok"
    else
        printf '%-10s time ratio zenmar / faster other = %s (no target: start-up dominates)\n' \
            "${megabytes} MB" "$ratio"
    fi
    ok=$(( zenmar_kb < max_peak_kb ? 1 : 0 ))
    printf '%-10s zenmar peak memory = %s KB (target < %s KB): ' "${megabytes} MB" "$zenmar_kb" \
        "$max_peak_kb"
    verdict "$ok"
done

[ "$failures" = 0 ]
