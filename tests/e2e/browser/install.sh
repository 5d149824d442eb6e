#!/usr/bin/env bash
# Installs what the browser scenario needs: Debian's chromium and, from npm, the browser
# automation library pinned by package-lock.json (into tests/e2e/browser/node_modules).
# The library drives the system's /usr/bin/chromium; it never downloads a browser of its own.
#
#   bash tests/e2e/browser/install.sh      (root: it installs Debian packages)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

say() { echo "browser: $*"; }
die() { echo "browser: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || die "run as root"

missing=()
for p in chromium nodejs npm; do
    dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
done
# npm may come with a node installed outside Debian's packages; either one will do.
if command -v node >/dev/null && command -v npm >/dev/null; then
    wanted=()
    for p in "${missing[@]}"; do [[ $p == chromium ]] && wanted+=("$p"); done
    missing=("${wanted[@]}")
fi
if ((${#missing[@]})); then
    say "installing: ${missing[*]}"
    log=$(mktemp /tmp/zenmar-browser-apt.XXXXXX)
    if ! { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"; } >"$log" 2>&1; then
        tail -40 "$log"
        die "apt-get install failed"
    fi
    rm -f "$log"
fi
[[ -x /usr/bin/chromium ]] || die "/usr/bin/chromium is missing"

# The library's own browser download stays off whatever npm runs.
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
cd "$here"
if [[ ! -f node_modules/playwright-core/package.json ]] ||
    ! cmp -s package-lock.json node_modules/.package-lock.json 2>/dev/null; then
    say "npm ci"
    npm ci --no-audit --no-fund --loglevel=error >/dev/null
fi
say "ready ($(/usr/bin/chromium --version 2>/dev/null | head -1))"
