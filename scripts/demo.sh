#!/usr/bin/env bash
# Builds zenmar and shows what it does.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh >/dev/null
echo "$ build/zenmar"
build/zenmar || echo "(exit code $?)"
