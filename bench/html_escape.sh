#!/bin/sh
# Builds and runs the html_escape timing: a 10 MB text escaped in one call.
# Usage: bench/html_escape.sh   (from anywhere; needs g++)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -I"$root/src" \
    "$root/bench/html_escape_bench.cpp" \
    "$root/src/core/text_helpers.cpp" \
    -o "$work/html_escape_bench"
"$work/html_escape_bench"
