#!/usr/bin/env bash
# Installs the Debian packages that cross-build zenmar.exe need (run as root): the mingw-w64
# compiler with POSIX threads (std::thread and std::mutex work with it), and with --wine the
# wine64 loader that runs the Windows build's tests (/usr/lib/wine/wine64; nothing is put on
# the PATH). Packages already present are not fetched again.
set -euo pipefail
packages=(g++-mingw-w64-x86-64-posix)
if [[ ${1:-} == --wine ]]; then
    packages+=(wine64)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
