#!/usr/bin/env bash
# Installs what the browser scenario needs: Debian's chromium (and node with npm when the
# machine has none), and the browser automation library pinned by package-lock.json into
# tests/e2e/browser/node_modules. The library drives /usr/bin/chromium; it never downloads a
# browser of its own.
#
#   bash tests/e2e/browser/install.sh      (as root: it installs Debian packages)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

say() { echo "browser: $*"; }
die() { echo "browser: $*" >&2; exit 1; }

# grep -q would stop reading early and, under pipefail, fail a long listing: ask for the status alone.
installed() { [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]; }

missing=()
installed chromium || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
    [[ $(id -u) -eq 0 ]] || die "run as root to install ${missing[*]}"
    say "installing: ${missing[*]}"
    log=$(mktemp /tmp/zenmar-browser-apt.XXXXXX)
    if ! { DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"; } >"$log" 2>&1; then
        tail -40 "$log"
        rm -f "$log"
        die "apt-get install failed"
    fi
    rm -f "$log"
fi
[[ -x /usr/bin/chromium ]] || die "/usr/bin/chromium is missing"

# node_modules is installed again only when package-lock.json changed since the last time.
cd "$here"
stamp=node_modules/.zenmar-lock.sha256
want=$(sha256sum package-lock.json | cut -d' ' -f1)
if [[ ! -f node_modules/playwright-core/package.json || $(cat "$stamp" 2>/dev/null) != "$want" ]]
then
    say "npm ci"
    PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null ||
        die "npm ci failed"
    echo "$want" >"$stamp"
fi
say "ready ($(/usr/bin/chromium --version 2>/dev/null | head -1), node $(node --version))"
