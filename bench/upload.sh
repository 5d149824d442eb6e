#!/usr/bin/env bash
# Upload through the web face against a plain copy: a multipart body of 1 MB and of 100 MB
# is fed to `zenmar -cgi:-upload` as a web server would (CONTENT_LENGTH, ZENMAR_PATH, body on
# standard input, a zenmar.txt whose UPLOADLIMIT admits it), and the same body is copied with
# cat. Prints the best wall time of a few runs and the peak memory (/usr/bin/time -v) of each,
# side by side, with the ratios.
# Usage: bench/upload.sh   (from anywhere; ZENMAR_BIN=path picks another build of the program)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${ZENMAR_BIN:-$root/build/zenmar}
runs=${RUNS:-3}

if [ ! -x "$bin" ]; then
    bash "$root/scripts/build.sh" >/dev/null
fi
if [ ! -x /usr/bin/time ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get install -y time >/dev/null 2>&1 ||
        { $sudo apt-get update >/dev/null && $sudo apt-get install -y time >/dev/null; }
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The script directory of the web face: its zenmar.txt lets uploads of the largest body in.
mkdir "$work/cgi"
printf 'UPLOADLIMIT %d\n' $(( 200 * 1024 * 1024 )) > "$work/cgi/zenmar.txt"
declaration="-----------------------------9051914041544843365972754266"

# make_body MEGABYTES: random file data in $work/data.bin, the whole request body in $work/body.
make_body() {
    head -c "$(( $1 * 1024 * 1024 ))" /dev/urandom > "$work/data.bin"
    {
        printf '%s\r\nContent-Disposition: form-data; name="zenmar_subject"\r\n\r\nBench\r\n' "$declaration"
        printf '%s\r\nContent-Disposition: form-data; name="filename"; filename="bench.bin"\r\n' "$declaration"
        printf 'Content-Type: application/octet-stream\r\n\r\n'
        cat "$work/data.bin"
        printf '\r\n%s--\r\n' "$declaration"
    } > "$work/body"
}

now_ns() { date +%s%N; }

# measure NAME COMMAND...: sets best_seconds and peak_kb; standard input is the body.
measure() {
    local name=$1; shift
    local best=""
    for _ in $(seq "$runs"); do
        rm -rf "$work/data" && mkdir "$work/data"
        local start end
        start=$(now_ns)
        "$@" < "$work/body" > "$work/$name.out" || true
        end=$(now_ns)
        local took=$(( end - start ))
        if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
    done
    best_seconds=$(awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }')
    rm -rf "$work/data" && mkdir "$work/data"
    /usr/bin/time -v "$@" < "$work/body" > "$work/$name.out" 2> "$work/$name.time" || true
    peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
}

printf '%-8s %-8s %12s %12s\n' "body" "program" "seconds" "peak KB"
for megabytes in 1 100; do
    make_body "$megabytes"

    measure cat cat
    cat_seconds=$best_seconds cat_kb=$peak_kb

    # No sender in the query: the run ends after the upload with its missing-sender page, and
    # the upload is removed with the end of the request.
    measure zenmar env -C "$work/cgi" CONTENT_LENGTH="$(stat -c %s "$work/body")" \
        ZENMAR_PATH="$work/data" "$bin" "-cgi:-upload"
    zenmar_seconds=$best_seconds zenmar_kb=$peak_kb

    if grep -q '<br>' "$work/zenmar.out" || ! grep -q 'Missing from address' "$work/zenmar.out" ||
        [ -n "$(ls -A "$work/data")" ]; then
        echo "the upload was not read whole, or was kept:" >&2
        cat "$work/zenmar.out" >&2
        exit 1
    fi

    printf '%-8s %-8s %12s %12s\n' "${megabytes} MB" "cat" "$cat_seconds" "$cat_kb"
    printf '%-8s %-8s %12s %12s\n' "${megabytes} MB" "zenmar" "$zenmar_seconds" "$zenmar_kb"
    awk -v zs="$zenmar_seconds" -v cs="$cat_seconds" -v zk="$zenmar_kb" -v ck="$cat_kb" \
        'BEGIN { printf "%-8s %-8s %11.1fx %11.1fx\n", "", "ratio", (cs > 0 ? zs / cs : 0), zk / ck }'
done
