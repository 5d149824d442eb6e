#!/usr/bin/env bash
# Installs the Debian packages that building and testing zenmar need (run as root).
# Packages already present are not fetched again.
set -euo pipefail
# libssl-dev: session encryption and random numbers; libgumbo-dev: the HTML parser behind the
# mail sanitiser; pkg-config finds both; clang-14 and its runtime build the libFuzzer targets;
# openssl makes the tests' throwaway certificates; ca-certificates is the system trust store that
# certificate checks use by default.
# The package check (scripts/package-check.sh): dpkg-dev has dpkg-shlibdeps, which finds the
# package's Depends; man-db and groff-base find and render the installed manual page.
# With --program, only what building the program needs (the demo).
packages=(g++ cmake make pkg-config libssl-dev libgumbo-dev openssl ca-certificates)
if [[ ${1:-} != --program ]]; then
    packages+=(libgtest-dev googletest python3 netbase clang-14 libclang-rt-14-dev dpkg-dev man-db
               groff-base)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The real-world messages of tests/corpus (fetched once into a cache, nothing installed).
[[ ${1:-} == --program ]] || bash "$(dirname "$0")/fetch-corpus.sh"
