#!/usr/bin/env bash
# Builds zenmar.exe and the unit tests for Windows (mingw-w64, in build-win/) and runs the tests
# under wine with ctest, which closes with its usual line "N% tests passed, F tests failed out
# of T". Tests that cannot run on Windows are left out or skipped by name, each with its reason
# (tests/windows.cmake and the test files).
#
# Wine keeps its own Windows installation in a prefix, made once (about half a minute) in
# ${XDG_CACHE_HOME:-~/.cache}/zenmar-wine, or ZENMAR_WINEPREFIX. The Windows builds of OpenSSL
# and gumbo come from scripts/build-windows-deps.sh when it is there (cached after the first
# build); without them only the platform and core tests are built.
# Options: --no-install (do not install Debian packages; as root they are installed when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ ${1:-} != --no-install && $(id -u) == 0 ]]; then
    bash scripts/install-windows-deps.sh --wine
    [[ -f /usr/src/googletest/CMakeLists.txt ]] || {
        export DEBIAN_FRONTEND=noninteractive
        apt-get install -y -qq --no-install-recommends googletest >/dev/null
    }
fi

configure=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZENMAR_TESTS=ON)
if [[ -f scripts/build-windows-deps.sh ]]; then
    prefix=$(bash scripts/build-windows-deps.sh | tail -n 1)
    configure+=("-DZENMAR_WINDOWS_DEPS=$prefix")
fi
if command -v ccache >/dev/null; then
    export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
nice cmake -S . -B build-win "${configure[@]}" >/dev/null
nice cmake --build build-win -j 2

export WINEPREFIX=${ZENMAR_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/zenmar-wine}
export WINEDEBUG=-all
wine=/usr/lib/wine/wine64
[[ -x $wine ]] || wine=$(command -v wine64 || command -v wine)
wineserver=$(dirname "$wine")/wineserver
[[ -x $wineserver ]] || wineserver=$(command -v wineserver)
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "making the wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w
fi

# One wine server for the whole run, this prefix's own, stopped at the end. The first program
# started also starts wine's own services, which keep its standard output and error open as
# long as the server lives: started here with /dev/null, they hold no test's output open (a
# test that started them would seem to run until the whole run ends).
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null' EXIT
"$wine" cmd /c exit </dev/null >/dev/null 2>&1

echo "== tests (Windows build under wine)"
ctest --test-dir build-win --output-on-failure -j 2
