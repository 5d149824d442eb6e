#!/usr/bin/env bash
# End-to-end tests: installs and starts real postfix, dovecot, INN and the web servers
# (lighttpd, nginx with fcgiwrap, Apache) on 127.0.0.1, runs the scenarios of scenarios.py
# against build/zenmar, and always stops the servers again (servers.sh stop also removes the
# files that hold the test passwords and keys).
#
#   bash tests/e2e/run.sh [scenario_name ...]
#
# Needs root (it installs Debian packages and binds the standard ports). The scenarios run with
# build/zenmar and again with build-asan/zenmar (sanitizers) when that exists; ZENMAR=path runs
# that one build instead. Exit status 1 when a scenario fails or a server does not start.
# The browser scenario (headless chromium on the web mail pages, tests/e2e/browser/) runs after
# the others; ZM_E2E_BROWSER=0 leaves it out.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$(pwd)
servers=tests/e2e/servers/servers.sh
programs=${ZENMAR:-}
if [[ -z $programs ]]; then
    programs=$root/build/zenmar
    [[ -x $root/build-asan/zenmar ]] && programs+=",$root/build-asan/zenmar"
fi
export ZENMAR=${programs%%,*}   # the build that servers.sh puts behind the web server
zenmar=$ZENMAR
python=/usr/bin/python3
[[ -x $python ]] || python=python3

echo "== end-to-end tests (real servers on 127.0.0.1)"
if [[ ! -x $zenmar ]]; then
    echo "e2e: $zenmar is not built (bash scripts/build.sh)"
    echo "0 passed, 1 failed"
    exit 1
fi

started=$SECONDS
if ! bash "$servers" install; then
    echo "e2e: installing the servers failed"
    echo "0 passed, 1 failed"
    exit 1
fi
runner=tests/e2e/scenarios.py
if [[ ${ZM_E2E_BROWSER:-1} != 0 ]]; then
    runner=tests/e2e/browser/scenario.py
    # A failed install is reported here and again by the scenario itself.
    bash tests/e2e/browser/install.sh || echo "e2e: installing the browser failed"
fi
installed=$SECONDS

trap 'bash "$servers" stop >/dev/null' EXIT
if ! bash "$servers" start; then
    echo "e2e: starting the servers failed"
    echo "0 passed, 1 failed"
    exit 1
fi
echo "e2e: servers installed in $((installed - started))s, started in $((SECONDS - installed))s"

set -a
# shellcheck source=SCRIPTDIR/servers/env.sh
source tests/e2e/servers/env.sh
set +a
# The scenarios print the servers' logs when one fails, then the closing count line.
"$python" -B "$runner" "$programs" "$@"
