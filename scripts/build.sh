#!/usr/bin/env bash
# Builds zenmar and its tests into build/ (the program is build/zenmar). With --sanitize, builds
# into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer. With --program, builds
# the program alone into build/ (no tests; GoogleTest need not be installed).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
targets=()
if [[ "${1:-}" == "--sanitize" ]]; then
    dir=build-asan
    flags=(-DCMAKE_BUILD_TYPE=Debug -DZENMAR_SANITIZE=ON)
elif [[ "${1:-}" == "--program" ]]; then
    targets=(--target zenmar)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
