#!/usr/bin/env bash
# The whole test run: installs what the tests need, builds the program and the tests twice
# (plain, and under AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/build.sh --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== tests (plain build)"
ctest --test-dir build --output-on-failure -j 2 || status=1
echo "== tests (sanitizers)"
ctest --test-dir build-asan --output-on-failure -j 2 || status=1
bash tests/e2e/run.sh || status=1
exit $status
