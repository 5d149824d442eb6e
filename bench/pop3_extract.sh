#!/usr/bin/env bash
# Large messages from a loopback POP3 server (bench/pop3_attachment_server.py), each run of
# zenmar measured for wall time and peak resident memory (GNU time when present, else the
# highest VmHWM sampled from /proc/PID/status):
#   extract  a message with a base64 attachment of SIZE bytes (1 GB by default), -extract;
#            the extracted file must have every byte;
#   save     a message of about SAVE_SIZE bytes on the wire (2 GB by default: an attachment
#            of 3/4 of that, base64), -file: with -extract; the attachment written beside the
#            saved text must have every byte.
# Target: the peak resident memory under 16 MB in both, whatever the size.
# Usage: bench/pop3_extract.sh   (from anywhere; ZENMAR_BIN=path picks the build to measure,
# BEFORE_BIN=path another build measured first for comparison, SIZE and SAVE_SIZE in bytes,
# CASES="extract save" the cases to run).
# Exit code 1 when the target is missed or a file is not whole.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${ZENMAR_BIN:-$root/build/zenmar}
before=${BEFORE_BIN:-}
size=${SIZE:-1073741824}
save_size=${SAVE_SIZE:-2147483648}
cases=${CASES:-extract save}
max_peak_kb=16384
user=bench$$

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work" "/tmp/zenmar.tmp/~$user"
}
trap cleanup EXIT
# Each run extracts into a tree of its own: HOME/.zenmar.tmp (older builds: /tmp/zenmar.tmp).
mkdir -m 700 "$work/home"

# start_server BYTES: serves a message with an attachment of BYTES; sets $port.
start_server() {
    [ -z "$server_pid" ] || { kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
    rm -f "$work/port"
    python3 "$root/bench/pop3_attachment_server.py" --port-file "$work/port" --size "$1" &
    server_pid=$!
    for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
    [ -s "$work/port" ] || { echo "the POP3 server did not start" >&2; exit 1; }
    port=$(cat "$work/port")
}

# measure PROGRAM ARGS...: runs it once; prints "seconds peak_kb".
measure() {
    local start end peak=0
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        HOME=$work/home /usr/bin/time -f %M -o "$work/time" "$@" > "$work/out" || true
        peak=$(tail -1 "$work/time")
    else
        HOME=$work/home "$@" > "$work/out" &
        local pid=$! hwm
        while kill -0 "$pid" 2>/dev/null; do
            hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
            sleep 0.05
        done
        wait "$pid" || true
    fi
    end=$(date +%s.%N)
    echo "$(awk "BEGIN { print $end - $start }") $peak"
}

status=0
for case_name in $cases; do
    if [ "$case_name" = extract ]; then
        start_server "$size"
        expected=$(( size / 57 * 57 ))
    else
        attachment=$(( save_size / 4 * 3 / 57 * 57 ))
        start_server "$attachment"
        expected=$attachment
    fi
    declare -A seen_peak=()
    for label in before after; do
        program=$bin
        if [ "$label" = before ]; then
            [ -n "$before" ] || continue
            program=$before
        fi
        rm -rf "/tmp/zenmar.tmp/~$user" "$work/home/.zenmar.tmp" "$work/saved"
        mkdir "$work/saved"
        if [ "$case_name" = extract ]; then
            read -r seconds peak < <(measure "$program" -host:127.0.0.1 "-port:$port" \
                "-user:$user" -pass:x -extract)
            file=$work/home/.zenmar.tmp/~$user/big.bin
            [ -f "$file" ] || file=/tmp/zenmar.tmp/~$user/big.bin
        else
            read -r seconds peak < <(cd "$work/saved" && measure "$program" -host:127.0.0.1 \
                "-port:$port" "-user:$user" -pass:x "-file:$work/saved/out.txt" -extract)
            file=$work/saved/big.bin
        fi
        got=$(stat -c %s "$file" 2>/dev/null || echo 0)
        seen_peak[$label]=$peak
        printf '%-7s %-6s %s: %6.1f s, peak %8d KB, file %d of %d bytes\n' "$case_name" \
            "$label" "$program" "$seconds" "$peak" "$got" "$expected"
        if [ "$label" = after ]; then
            [ "$got" = "$expected" ] || { echo "$case_name: the file is not whole" >&2; status=1; }
            [ "$peak" -lt "$max_peak_kb" ] || { echo "$case_name: peak memory over $max_peak_kb KB" >&2; status=1; }
        fi
    done
    if [ -n "${seen_peak[before]:-}" ] && [ "${seen_peak[after]}" -gt 0 ]; then
        awk -v b="${seen_peak[before]}" -v a="${seen_peak[after]}" -v c="$case_name" \
            'BEGIN { printf "%-7s peak memory before/after: %.1fx\n", c, b / a }'
    fi
    unset seen_peak
done
exit $status
