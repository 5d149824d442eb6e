#!/usr/bin/env bash
# Extracting one large attachment: a message with a base64 attachment of SIZE bytes (1 GB by
# default) on a loopback POP3 server (bench/pop3_attachment_server.py), retrieved by zenmar with
# -extract. Prints the wall time and the peak resident memory of each program given (GNU time
# when present, else the highest VmHWM sampled from /proc/PID/status), and checks that the
# extracted file has every byte.
# Target: the peak resident memory under 64 MB, whatever the size.
# Usage: bench/pop3_extract.sh   (from anywhere; ZENMAR_BIN=path picks the build to measure,
# BEFORE_BIN=path another build measured first for comparison, SIZE=bytes the attachment).
# Exit code 1 when the target is missed or the file is not whole.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${ZENMAR_BIN:-$root/build/zenmar}
before=${BEFORE_BIN:-}
size=${SIZE:-1073741824}
max_peak_kb=65536
user=bench$$

work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work" "/tmp/zenmar.tmp/~$user"
}
trap cleanup EXIT

python3 "$root/bench/pop3_attachment_server.py" --port-file "$work/port" --size "$size" &
server_pid=$!
for _ in $(seq 200); do [ -s "$work/port" ] && break; sleep 0.05; done
[ -s "$work/port" ] || { echo "the POP3 server did not start" >&2; exit 1; }
port=$(cat "$work/port")
expected=$(( size / 57 * 57 ))

# measure PROGRAM: runs one extraction; prints "seconds peak_kb".
measure() {
    local program=$1 start end peak=0
    start=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        /usr/bin/time -f %M -o "$work/time" "$program" -host:127.0.0.1 "-port:$port" \
            "-user:$user" -pass:x -extract > "$work/out"
        peak=$(tail -1 "$work/time")
    else
        "$program" -host:127.0.0.1 "-port:$port" "-user:$user" -pass:x -extract \
            > "$work/out" &
        local pid=$! hwm
        while kill -0 "$pid" 2>/dev/null; do
            hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
            sleep 0.05
        done
        wait "$pid"
    fi
    end=$(date +%s.%N)
    echo "$(awk "BEGIN { print $end - $start }") $peak"
}

status=0
for label in before after; do
    program=$bin
    if [ "$label" = before ]; then
        [ -n "$before" ] || continue
        program=$before
    fi
    rm -rf "/tmp/zenmar.tmp/~$user"
    read -r seconds peak < <(measure "$program")
    got=$(stat -c %s "/tmp/zenmar.tmp/~$user/big.bin" 2>/dev/null || echo 0)
    printf '%-6s %s: %6.1f s, peak %7d KB, extracted %d of %d bytes\n' "$label" "$program" \
        "$seconds" "$peak" "$got" "$expected"
    if [ "$label" = after ]; then
        [ "$got" = "$expected" ] || { echo "the extracted file is not whole" >&2; status=1; }
        [ "$peak" -lt "$max_peak_kb" ] || { echo "peak memory over $max_peak_kb KB" >&2; status=1; }
    fi
done
exit $status
