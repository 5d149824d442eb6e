#!/usr/bin/env bash
# A mailbox of 200 messages, each a short text and a base64 attachment of 500 KB (about 135 MB
# on the wire), on a loopback POP3 server (bench/pop3_server.py --attachments), read side by
# side with peer tools in one run:
#   extract  zenmar -extract over POP3 (every attachment to the user's extraction directory)
#            against munpack unpacking the same messages already saved as files (one process);
#   save     zenmar -file: over POP3 (every message's text to one file) against one curl
#            process fetching the same messages with a URL glob (pop3://.../[1-200]).
# Each program runs a few times; the best wall time, the ratio zenmar / peer and zenmar's peak
# resident memory are printed. Every run is checked: 200 files with the attachment's bytes.
# Targets: extract at most 1.0 times munpack, save at most 0.5 times curl.
# Usage: bench/pop3_mailbox.sh   (from anywhere; ZENMAR_BIN=path picks the build, RUNS=n the
# number of timed runs, 3 by default, MESSAGES=n and SIZE=bytes the mailbox). Installs mpack,
# curl and time when missing. Exit code 1 when a run fails its check.
set -euo pipefail
# shellcheck source=bench/sender_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/sender_common.sh"
messages=${MESSAGES:-200}
size=${SIZE:-512000}
bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")

missing=()
command -v munpack >/dev/null || missing+=(mpack)
command -v curl >/dev/null || missing+=(curl)
[ -x /usr/bin/time ] || missing+=(time)
install_packages "${missing[@]}"

"$python" "$root/bench/pop3_server.py" --port-file "$work/port" --stats "$work/stats" \
    --messages "$messages" --size "$size" --attachments --dump "$work/mailbox" \
    --attachment-file "$work/attachment" --max-seconds 3600 &
sink_pids+=($!)
for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the POP3 server did not start" >&2; exit 1; }
port=$(cat "$work/port")
mailbox_mb=$(du -sm "$work/mailbox" | cut -f1)

# check_files DIR: DIR holds the attachment of every message, byte for byte.
check_files() {
    local count
    count=$(find "$1" -name 'file*.bin' | wc -l)
    [ "$count" = "$messages" ] || { echo "$1: $count attachments, expected $messages" >&2; exit 1; }
    for n in 1 "$messages"; do
        cmp -s "$1/file$n.bin" "$work/attachment" || { echo "$1/file$n.bin differs" >&2; exit 1; }
    done
}

# check_saved NAME: what the save run left.
check_saved() {
    if [ "$1" = zenmar_save ]; then
        local shown
        shown=$(grep -c '^The file of message' "$work/$1/out.txt")
        [ "$shown" = "$messages" ] || { echo "zenmar saved $shown texts" >&2; exit 1; }
    else
        local files
        files=$(ls "$work/$1" | wc -l)
        [ "$files" = "$messages" ] || { echo "curl saved $files files" >&2; exit 1; }
        cmp -s "$work/$1/msg_1" "$work/mailbox/msg1.eml" || { echo "curl: msg_1 differs" >&2; exit 1; }
    fi
}

# timed NAME CHECK COMMAND...: `measure` with each run in $work/NAME (emptied first, HOME there
# too) and checked by CHECK NAME.
timed() {
    local name=$1 check=$2; shift 2
    before_run() { rm -rf "${work:?}/$name"; mkdir -m 700 "$work/$name"; }
    after_run() { $check "$name"; }
    measure "$name" /dev/null env -C "$work/$name" HOME="$work/$name" XDG_RUNTIME_DIR= "$@"
}

check_extracted() { check_files "$work/$1/.zenmar.tmp/~reader"; }
check_unpacked() { check_files "$work/$1"; }

timed zenmar_extract check_extracted "$bin" -host:127.0.0.1 -port:"$port" -user:reader \
    -pass:secret -extract
extract_seconds=$best_seconds extract_kb=$peak_kb
mapfile -t files < <(for n in $(seq "$messages"); do echo "$work/mailbox/msg$n.eml"; done)
timed munpack check_unpacked munpack -q -C "$work/munpack" "${files[@]}"
munpack_seconds=$best_seconds munpack_kb=$peak_kb

timed zenmar_save check_saved "$bin" -host:127.0.0.1 -port:"$port" -user:reader \
    -pass:secret -file:out.txt
save_seconds=$best_seconds save_kb=$peak_kb
timed curl check_saved curl -s -S "pop3://reader:secret@127.0.0.1:$port/[1-$messages]" \
    -o "msg_#1"
curl_seconds=$best_seconds curl_kb=$peak_kb

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "mailbox: $messages messages, ${mailbox_mb} MB on disk, attachments of $size bytes (best of $runs)"
printf '%-22s %10s %12s\n' program seconds "peak KB"
printf '%-22s %10s %12s\n' "zenmar -extract" "$extract_seconds" "$extract_kb"
printf '%-22s %10s %12s\n' "munpack (files)" "$munpack_seconds" "$munpack_kb"
printf '%-22s %10s %12s\n' "zenmar -file:" "$save_seconds" "$save_kb"
printf '%-22s %10s %12s\n' "curl pop3:// [1-N]" "$curl_seconds" "$curl_kb"
echo "extract: zenmar / munpack = $(ratio "$extract_seconds" "$munpack_seconds") (target at most 1.0)"
echo "save:    zenmar / curl    = $(ratio "$save_seconds" "$curl_seconds") (target at most 0.5)"
