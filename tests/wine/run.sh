#!/usr/bin/env bash
# zenmar.exe under wine against the Linux build: every scenario of scenarios.py (a send with two
# attachments over SMTP, reading, extracting and deleting over POP3, a news post, web requests)
# runs once with each build against the same fake servers on 127.0.0.1, and the bytes on the
# wire and the files written must be the same after masking what must differ (sides.py says
# what and why).
#
#   bash tests/wine/run.sh [--linux-twice] [--keep] [scenario ...]
#
# ZENMAR       the Linux build (default build/zenmar)
# ZENMAR_EXE   the Windows build (default build-win/zenmar.exe when it exists; without one the
#              run is skipped, or with --linux-twice the Linux build stands on both sides)
# WINE         the loader (default /usr/lib/wine/wine64)
# WINEPREFIX   the wine prefix, made once and reused (default
#              ${XDG_CACHE_HOME:-$HOME/.cache}/zenmar-wine-e2e); C:\temp in it is the Windows
#              data directory
#
# The web requests bind 127.0.0.1:110 (the web face always asks for the service pop3): needs
# root, and no other POP3 server there. Prints "P passed, F failed" last; exit status 1 when
# a scenario fails.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$(pwd)
python=/usr/bin/python3
[[ -x $python ]] || python=python3

linux_twice=0
for arg in "$@"; do [[ $arg == --linux-twice ]] && linux_twice=1; done

echo "== zenmar.exe under wine against the Linux build"
zenmar=${ZENMAR:-$root/build/zenmar}
if [[ ! -x $zenmar ]]; then
    echo "wine: $zenmar is not built (bash scripts/build.sh --program)"
    echo "0 passed, 1 failed"
    exit 1
fi
if [[ $linux_twice == 1 ]]; then
    exec "$python" -B tests/wine/compare.py --linux "$zenmar" "$@"
fi

exe=${ZENMAR_EXE:-}
[[ -z $exe && -f $root/build-win/zenmar.exe ]] && exe=$root/build-win/zenmar.exe
if [[ -z $exe ]]; then
    echo "wine: no zenmar.exe (ZENMAR_EXE, or build-win/zenmar.exe): skipped"
    echo "0 passed, 0 failed"
    exit 0
fi
wine=${WINE:-/usr/lib/wine/wine64}
wineserver=$(dirname "$wine")/wineserver
if [[ ! -f $exe || ! -x $wine || ! -x $wineserver ]]; then
    echo "wine: $exe, $wine or $wineserver is missing (scripts/install-windows-deps.sh --wine)"
    echo "0 passed, 1 failed"
    exit 1
fi

export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zenmar-wine-e2e}
export WINEDEBUG=-all
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "wine: making the prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
fi
mkdir -p "$WINEPREFIX/drive_c/temp"

# One wine server for every run of the program (each run would otherwise start and stop one);
# it is this prefix's own and stops again at the end.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null' EXIT
# The first program started also starts wine's own services, which keep its standard output
# and error open as long as the server lives: they get /dev/null, not the scenarios' files.
"$wine" cmd /c exit </dev/null >/dev/null 2>&1
started=$SECONDS
"$python" -B tests/wine/compare.py --linux "$zenmar" --exe "$exe" --wine "$wine" \
    --prefix "$WINEPREFIX" "$@"
status=$?
echo "wine: the comparison took $((SECONDS - started))s" >&2
exit $status
