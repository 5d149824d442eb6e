#!/usr/bin/env bash
# The whole test run: installs what the tests need, builds the program and the tests twice
# (plain, and under AddressSanitizer + UndefinedBehaviorSanitizer), runs every unit test in both,
# then the end-to-end scenarios against real servers on loopback, then the real-world messages
# of tests/corpus (compared with Python's email package), then the Windows build: zenmar.exe and
# the unit tests cross-built and run under wine (scripts/test-windows.sh), and zenmar.exe compared
# with the Linux build on the wire and in the files it writes (tests/wine/run.sh), then every
# fuzz target for a short while (scripts/fuzz.sh), then the Debian package is made, installed,
# tried and removed (scripts/package-check.sh). Ends with one line counting every test of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/build.sh --sanitize
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
log=$(mktemp /tmp/zenmar-test-log.XXXXXX)
trap 'rm -f "$log"' EXIT
status=0
echo "== tests (plain build)"
ctest --test-dir build --output-on-failure -j 2 2>&1 | tee -a "$log" || status=1
echo "== tests (sanitizers)"
ctest --test-dir build-asan --output-on-failure -j 2 2>&1 | tee -a "$log" || status=1
bash tests/e2e/run.sh 2>&1 | tee -a "$log" || status=1
ZENMAR=build/zenmar bash tests/corpus/run.sh 2>&1 | tee -a "$log" || status=1
bash scripts/test-windows.sh 2>&1 | tee -a "$log" || status=1
if [[ -x build-win/zenmar.exe ]]; then
    ZENMAR=build/zenmar ZENMAR_EXE=build-win/zenmar.exe bash tests/wine/run.sh 2>&1 |
        tee -a "$log" || status=1
else
    echo "the Windows build made no zenmar.exe"; status=1
fi
echo "== fuzzing (every target 30 s)"
bash scripts/fuzz.sh 30 2>&1 | tee -a "$log" || status=1
bash scripts/package-check.sh 2>&1 | tee -a "$log" || status=1

# ctest closes with "N% tests passed, F tests failed out of T"; the end-to-end and corpus
# runners and the package check with "P passed, F failed".
passed=0
failed=0
while read -r p f; do
    passed=$((passed + p)); failed=$((failed + f))
done < <(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests failed out of ([0-9]+)$/\2 \1/p' "$log" |
         awk '{print $1 - $2, $2}';
         sed -nE 's/^([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log")
((failed == 0)) || status=1
echo "total: $passed passed, $failed failed"
exit $status
