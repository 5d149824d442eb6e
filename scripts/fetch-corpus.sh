#!/usr/bin/env bash
# Fetches the real-world test messages that Debian packages ship with their mail libraries into
# a cache directory, for tests/corpus/run_corpus.py. Each package is fetched with
# `apt-get download` and unpacked with `dpkg -x` into a scratch directory: nothing is installed.
# A set already in the cache is not fetched again.
#
#   bash scripts/fetch-corpus.sh [CACHE]
#
# CACHE defaults to $ZENMAR_CORPUS_DIR, else ~/.cache/zenmar-corpus. Each set lands in
# CACHE/SET/ (messages only), with the package version in CACHE/SET/.version.
set -euo pipefail
cache=${1:-${ZENMAR_CORPUS_DIR:-${HOME:-/root}/.cache/zenmar-corpus}}

# set name | package | directory inside the package | file names (a find -name pattern)
go_package=golang-github-jhillyerd-enmime-dev
go_data=usr/share/gocode/src/github.com/jhillyerd/enmime/testdata
sets=(
    "python-email|libpython3.11-testsuite|usr/lib/python3.11/test/test_email/data|msg_*.txt"
    "go-mail|$go_package|$go_data/mail|*.raw"
    "go-low-quality|$go_package|$go_data/low-quality|*.raw"
    "go-parts|$go_package|$go_data/parts|*.raw"
)

scratch=$(mktemp -d /tmp/zenmar-corpus-fetch.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# apt-get download drops its privileges to _apt, which must be able to write here.
chmod 0755 "$scratch"
mkdir -p "$scratch/debs"
chmod 0777 "$scratch/debs"

# Unpacks PACKAGE into $scratch/PACKAGE once; the download is retried after refreshing the
# package lists (a fresh machine may have none).
unpack() {
    local package=$1
    [[ -d $scratch/$package ]] && return 0
    if ! (cd "$scratch/debs" && apt-get download -qq "$package" 2>/dev/null); then
        apt-get update -qq
        (cd "$scratch/debs" && apt-get download -qq "$package")
    fi
    dpkg -x "$scratch"/debs/"${package}"_*.deb "$scratch/$package"
}

for entry in "${sets[@]}"; do
    IFS='|' read -r name package directory pattern <<<"$entry"
    target=$cache/$name
    [[ -f $target/.version ]] && continue
    unpack "$package"
    source_dir=$scratch/$package/$directory
    if [[ ! -d $source_dir ]]; then
        echo "fetch-corpus: $package has no $directory" >&2
        exit 1
    fi
    rm -rf "$target.new"
    mkdir -p "$target.new"
    find "$source_dir" -maxdepth 1 -type f -name "$pattern" -exec cp {} "$target.new/" \;
    dpkg-deb -f "$scratch"/debs/"${package}"_*.deb Version >"$target.new/.version"
    rm -rf "$target"
    mv "$target.new" "$target"
    count=$(find "$target" -type f -name "$pattern" | wc -l)
    echo "fetch-corpus: $name: $count messages from $package"
done
