#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and runs each of them on its seed corpus.
#   bash scripts/fuzz.sh [SECONDS]     every target for SECONDS (default 30), as CI does
#   bash scripts/fuzz.sh --campaign    every target for 10 million executions (before a release)
# A target's corpus is tests/fuzz/corpus/NAME (NAME = the target without "_fuzz"), its dictionary
# tests/fuzz/NAME.dict when there is one. New inputs go to build-fuzz/corpus/NAME, never into
# the repository; a crash leaves its input in build-fuzz/crashes/. Ends with "P passed, F failed".
# FUZZ_TARGETS="mime_message_fuzz ..." runs only the targets named.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(-max_total_time="${1:-30}")
if [[ "${1:-}" == "--campaign" ]]; then mode=(-runs=10000000); fi

CXX=clang++-14 cmake -S . -B build-fuzz -DZENMAR_FUZZ=ON -DZENMAR_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=${FUZZ_TARGETS:-$(cd tests/fuzz && ls -- *_fuzz.cpp | sed 's/\.cpp$//')}
# shellcheck disable=SC2086
cmake --build build-fuzz -j "$(nproc)" --target $targets >/dev/null

mkdir -p build-fuzz/crashes
passed=0
failed=0
for target in $targets; do
    name=${target%_fuzz}
    work=build-fuzz/corpus/$name
    mkdir -p "$work"
    [[ -d tests/fuzz/corpus/$name ]] && cp -n tests/fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
    dict=()
    [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="tests/fuzz/$name.dict")
    log=build-fuzz/$name.log
    if build-fuzz/tests/fuzz/"$target" "${mode[@]}" "${dict[@]}" -print_final_stats=1 \
           -artifact_prefix=build-fuzz/crashes/"$name"- "$work" >"$log" 2>&1; then
        runs=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+)/\1/p' "$log" | tail -1)
        cover=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 || true)
        echo "fuzz: $target ${runs:-?} runs, ${cover:-cov: ?}, no finding"
        passed=$((passed + 1))
    else
        echo "fuzz: $target FOUND A FAULT (input in build-fuzz/crashes/, log $log):"
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -5 || true
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
((failed == 0))
