#!/usr/bin/env bash
# Makes the Debian package from a build directory (default build/) with CPack, installs it with
# dpkg, tries the installed program, manual page and completion from a clean directory, and
# removes the package again. Needs root (dpkg). Ends with "P passed, F failed".
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
passed=0
failed=0
check() {  # check NAME COMMAND...: one counted step
    local name=$1
    shift
    if "$@"; then
        echo "ok    $name"
        passed=$((passed + 1))
    else
        echo "FAIL  $name"
        failed=$((failed + 1))
        return 1
    fi
}
finish() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
    exit
}

echo "== package check"
if ((EUID != 0)); then
    echo "FAIL  the package check installs a package: run it as root"
    failed=1
    finish
fi

scratch=$(mktemp -d /tmp/zenmar-package.XXXXXX)
installed=0
cleanup() {
    ((installed)) && dpkg -r zenmar >/dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT

version=$(sed -nE 's/^project\(zenmar VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)

make_package() {
    if ! { cmake --build "$build" -j "$(nproc)" && (cd "$build" && cpack -G DEB -B "$scratch"); } \
            >"$scratch/cpack.log" 2>&1; then
        tail -n 20 "$scratch/cpack.log"
        return 1
    fi
    deb=$(ls "$scratch"/zenmar_"$version"_*.deb) && [[ -f $deb ]]
}
# What the package says of itself: the libraries it needs, where it belongs; no test files.
control_fields() {
    local depends section
    depends=$(dpkg-deb -f "$deb" Depends) && section=$(dpkg-deb -f "$deb" Section) &&
        [[ $depends == *libssl3* && $depends == *libgumbo1* && $section == mail ]] &&
        [[ -n $(dpkg-deb -f "$deb" Maintainer) ]]
}
only_program_files() {
    ! dpkg-deb -c "$deb" | grep -Eiq 'gtest|gmock|test_|/include/'
}
install_package() { dpkg -i "$deb" >/dev/null && installed=1; }
# The installed program, run from an empty directory with a plain environment (whose PATH has
# no /usr/local: a program installed there by hand is not the package's).
clean_run() {
    local dir
    dir=$(mktemp -d "$scratch/run.XXXXXX")
    (cd "$dir" && env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin zenmar "$@")
}
version_runs() {
    local out
    out=$(clean_run --version) && [[ ${out%%$'\n'*} == "zenmar $version" ]]
}
help_runs() {
    local out
    out=$(clean_run --help) && [[ $out == *"man zenmar"* ]]
}
man_page_found() {
    if ! command -v man >/dev/null; then
        echo "      (man is not installed: the page's place is checked instead)"
        [[ -f /usr/share/man/man1/zenmar.1.gz ]]
        return
    fi
    man -aw zenmar | grep -qx /usr/share/man/man1/zenmar.1.gz
}
man_page_renders() {
    local warnings
    warnings=$(zcat /usr/share/man/man1/zenmar.1.gz | groff -man -ww -z 2>&1) && [[ -z $warnings ]]
}
# The completion file, as bash loads it on demand, completes an option name and a file name.
completion_completes() {
    local file=/usr/share/bash-completion/completions/zenmar
    [[ -f $file ]] && touch "$scratch/report.pdf" && (
        cd "$scratch" && source "$file" && COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
        COMP_LINE="zenmar -ho" COMP_POINT=10 _zenmar && [[ ${COMPREPLY[*]} == "-host:" ]] &&
            COMP_LINE="zenmar -a:rep" COMP_POINT=13 _zenmar && [[ ${COMPREPLY[*]} == "report.pdf" ]]
    )
}
remove_package() {
    dpkg -r zenmar >/dev/null && installed=0 && [[ ! -e /usr/bin/zenmar ]] &&
        [[ ! -e /usr/share/man/man1/zenmar.1.gz ]]
}

check "the package is made (cpack -G DEB)" make_package || finish
check "its control fields (Depends, Section, Maintainer)" control_fields
check "it holds no test files" only_program_files
check "dpkg -i installs it" install_package || finish
check "zenmar --version in a clean directory" version_runs
check "zenmar --help in a clean directory" help_runs
check "man finds the manual page" man_page_found
check "the manual page renders without warnings" man_page_renders
check "the bash completion completes options and files" completion_completes
check "dpkg -r removes it" remove_package
finish
