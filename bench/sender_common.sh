# shellcheck shell=bash disable=SC2034  # the variables set here are the sourcing script's
# Shared pieces of the benchmarks (bench/attachment.sh, bench/batch.sh, bench/pop3_mailbox.sh);
# sourced, not run.
# Sets: root, bin (ZENMAR_BIN or build/zenmar, built when missing), runs (RUNS or 3: the timed
# runs of `measure`), python, work (a temporary directory removed on exit, together with every
# sink started here).

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${ZENMAR_BIN:-$root/build/zenmar}
runs=${RUNS:-3}
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3)

work=$(mktemp -d)
sink_pids=()
cleanup() {
    local pid
    for pid in "${sink_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$bin" ]; then
    bash "$root/scripts/build.sh" >/dev/null
fi

# install_packages PACKAGE...: installs the Debian packages given, without recommended packages
# and without starting any service they bring (a temporary policy-rc.d refuses every start).
install_packages() {
    [ "$#" -gt 0 ] || return 0
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    local policy=/usr/sbin/policy-rc.d made_policy=0
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
        $sudo chmod 755 "$policy"
        made_policy=1
    fi
    local status=0
    {
        $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" ||
            { $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive \
                apt-get install -y --no-install-recommends "$@"; }
    } >/dev/null 2>&1 || status=$?
    [ "$made_policy" = 0 ] || $sudo rm -f "$policy"
    if [ "$status" != 0 ]; then
        echo "could not install: $*" >&2
        exit 1
    fi
}

# start_sink NAME [OPTIONS...]: starts bench/smtp_sink.py in the background; its port goes to
# the variable sink_port, its per-connection lines to $work/NAME.stats.
start_sink() {
    local name=$1; shift
    rm -f "$work/$name.port" "$work/$name.stats"
    "$python" "$root/bench/smtp_sink.py" --port-file "$work/$name.port" \
        --stats "$work/$name.stats" --max-seconds 600 "$@" >/dev/null &
    sink_pids+=("$!")
    local tries=0
    while [ ! -s "$work/$name.port" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ]; then
            echo "the SMTP sink did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    sink_port=$(cat "$work/$name.port")
}

# sink_connections NAME COUNT: waits (5 s at most) until the sink has reported COUNT closed
# connections, then prints its stats lines ("connection MESSAGES BYTES").
sink_connections() {
    local tries=0
    while [ "$(wc -l 2>/dev/null < "$work/$1.stats" || echo 0)" -lt "$2" ] && [ "$tries" -lt 100 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    cat "$work/$1.stats" 2>/dev/null || true
}

now_ns() { date +%s%N; }

# run_once NAME INPUT COMMAND...: runs COMMAND once with INPUT as standard input and standard
# output in $work/NAME.out; sets took_ns (the wall time) and run_kb (the peak resident memory,
# from /usr/bin/time -v). A failing run ends the benchmark. The hook `before_run` is called
# before the run when defined, `after_run` after it.
run_once() {
    local name=$1 input=$2; shift 2
    if declare -F before_run >/dev/null; then before_run; fi
    local start end status=0
    start=$(now_ns)
    /usr/bin/time -v -o "$work/$name.time" "$@" < "$input" > "$work/$name.out" 2> "$work/$name.err" ||
        status=$?
    end=$(now_ns)
    if [ "$status" != 0 ]; then
        echo "$name failed (exit code $status):" >&2
        cat "$work/$name.out" "$work/$name.err" >&2
        exit 1
    fi
    if declare -F after_run >/dev/null; then after_run; fi
    took_ns=$(( end - start ))
    run_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/$name.time")
}

# measure NAME INPUT COMMAND...: runs COMMAND $runs times (see run_once); sets best_seconds (the
# best wall time) and peak_kb (the largest peak resident memory of all runs).
measure() {
    local name=$1 input=$2; shift 2
    local best="" peak=0
    for _ in $(seq "$runs"); do
        run_once "$name" "$input" "$@"
        if [ -z "$best" ] || [ "$took_ns" -lt "$best" ]; then best=$took_ns; fi
        if [ "$run_kb" -gt "$peak" ]; then peak=$run_kb; fi
    done
    best_seconds=$(awk -v ns="$best" 'BEGIN { printf "%.3f", ns / 1e9 }')
    peak_kb=$peak
}

# median SECONDS...: the median of the numbers given (the mean of the middle two for an even
# count), with three decimals.
median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) { print "0.000"; exit }
              m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%.3f", m }'
}

# verdict OK: "PASS" when OK is 1, else "FAIL" (and the exit code of the script becomes 1).
failures=0
verdict() {
    if [ "$1" = 1 ]; then
        echo PASS
    else
        failures=$((failures + 1))
        echo FAIL
    fi
}
