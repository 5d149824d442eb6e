#!/usr/bin/env bash
# Real-world messages through the reader (tests/corpus/run_corpus.py): fetches the corpus when
# it is not in its cache yet, then runs every message, or those named, against build/zenmar
# (ZENMAR=path for another build). Options and arguments go to run_corpus.py (-h lists them).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
python=/usr/bin/python3
[[ -x $python ]] || python=python3
if ! bash scripts/fetch-corpus.sh; then
    echo "== real-world corpus"
    echo "corpus: fetching the messages failed"
    echo "0 passed, 1 failed"
    exit 1
fi
exec "$python" -B tests/corpus/run_corpus.py "$@"
