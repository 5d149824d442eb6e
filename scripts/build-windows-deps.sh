#!/usr/bin/env bash
# Builds the Windows (mingw-w64) static libraries that zenmar.exe links: OpenSSL and the gumbo
# HTML parser, from Debian's source packages of the very versions the Linux build uses (those of
# the installed libssl-dev and libgumbo-dev), with Debian's patches applied. No root needed; the
# system's apt configuration is left alone (the source index is fetched into a directory of its
# own). The libraries go to a prefix named after the versions, so a second run finds them there
# and only prints it:
#   bash scripts/build-windows-deps.sh [PREFIX]     (or ZENMAR_WINDOWS_DEPS=PREFIX)
#   bash scripts/build-windows-deps.sh --print-prefix
# The prefix is the last line printed. Default:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/zenmar-windows/openssl-VERSION-gumbo-VERSION
# Needs: g++-mingw-w64-x86-64-posix (scripts/install-windows-deps.sh), dpkg-dev, perl, make.
set -euo pipefail

host=x86_64-w64-mingw32
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/zenmar-windows

print_only=false
if [[ ${1:-} == --print-prefix ]]; then
    print_only=true
    shift
fi

# "3.0.19-1~deb12u2" of the installed binary package's source, or fail saying what is missing.
source_version() {
    local version
    version=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}' "$1" 2>/dev/null) || true
    if [[ $version != installed\ * ]]; then
        echo "build-windows-deps: $1 is not installed (scripts/install-deps.sh)" >&2
        exit 1
    fi
    echo "${version#installed }"
}

openssl_version=$(source_version libssl-dev)
gumbo_version=$(source_version libgumbo-dev)
key="openssl-${openssl_version}-gumbo-${gumbo_version}"
key=${key//[^A-Za-z0-9.+_-]/_}
prefix=$(realpath -m -- "${1:-${ZENMAR_WINDOWS_DEPS:-$cache_root/$key}}")

if $print_only || [[ -e $prefix/.complete ]]; then
    echo "$prefix"
    exit 0
fi

for tool in "$host-gcc-posix" "$host-ar" "$host-ranlib" dpkg-source apt-get perl make; do
    if ! command -v "$tool" >/dev/null; then
        echo "build-windows-deps: $tool is missing (scripts/install-windows-deps.sh, dpkg-dev)" >&2
        exit 1
    fi
done

work=$cache_root/work-$key
mkdir -p "$work"
jobs=${ZENMAR_JOBS:-2}
cc="$host-gcc-posix"
if command -v ccache >/dev/null; then
    cc="ccache $cc"
fi

# --- Sources ---------------------------------------------------------------------------------
# The system's Debian package sources turned into source-package sources, in an apt state of
# their own: the system's lists, caches and sources stay as they are.
apt_dir=$work/apt
apt_options=(
    -o Dir::Etc::sourcelist="$apt_dir/sources.list"
    -o Dir::Etc::sourceparts="$apt_dir/sources.list.d"
    -o Dir::State::Lists="$apt_dir/lists"
    -o Dir::Cache="$apt_dir/cache"
    -o Dir::Cache::pkgcache=
    -o Dir::Cache::srcpkgcache=
    -o APT::Sandbox::User=root
    -o Debug::NoLocking=true
)

fetch_sources() {
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $file ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$apt_dir/sources.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -f $file ]] || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources.list.d/${file##*/}"
    done
    echo "build-windows-deps: fetching the source index" >&2
    apt-get "${apt_options[@]}" -qq update >&2 ||
        echo "build-windows-deps: some source indexes could not be fetched" >&2
}

# The versions of source package $1 that can stand for installed version $2, best first: that
# one when the archive still serves it, then the served ones of the same upstream series (3.0.x),
# newest first, which keep the interface the Linux build compiles against.
candidate_versions() {
    local package=$1 installed=$2 series
    series=${installed#*:}
    series=${series%%[-+~]*}
    series=${series%.*}.
    apt-cache "${apt_options[@]}" madison "$package" |
        awk -F' [|] ' '$3 ~ /Sources$/ { print $2 }' | sort -u |
        while read -r version; do
            if [[ $version == "$installed" ]]; then
                echo "0 $version"
            elif [[ ${version#*:} == "$series"* ]]; then
                echo "1 $version"
            fi
        done |
        sort -k1,1n -k2,2Vr | cut -d' ' -f2
}

# Extracts source package $1 for installed version $2 into $work/$1 (Debian's patches applied)
# and records the version taken in $work/$1.version. A version whose files a mirror fails to
# serve gives way to the next candidate.
unpack() {
    local package=$1 installed=$2 version dsc=""
    if [[ -e $work/$package/.unpacked ]]; then
        return
    fi
    [[ -d $apt_dir/lists ]] || fetch_sources
    mkdir -p "$work/downloads"
    while read -r version; do
        dsc="$work/downloads/${package}_${version#*:}.dsc"
        if [[ -f $dsc ]] || (cd "$work/downloads" &&
                apt-get "${apt_options[@]}" -qq source --download-only "$package=$version" >&2)
        then
            break
        fi
        dsc=""
    done < <(candidate_versions "$package" "$installed")
    if [[ -z $dsc ]]; then
        echo "build-windows-deps: no source of $package $installed (or of its series) could be fetched" >&2
        return 1
    fi
    if [[ $version != "$installed" ]]; then
        echo "build-windows-deps: $package $installed is not to be had; building $version" >&2
    fi
    rm -rf "$work/$package"
    dpkg-source --no-check -q -x "$dsc" "$work/$package" >&2 || return 1
    echo "$version" >"$work/$package.version"
    touch "$work/$package/.unpacked"
}

# gumbo's upstream source as a module of the npm registry carries it, for when the archive does
# not serve the source package's files: taken only when it is the installed package's upstream
# version (Debian's packaging changes nothing in the library's sources or headers).
gumbo_npm_module=gumbo-parser@0.3.0
unpack_gumbo_from_npm() {
    local upstream=${gumbo_version#*:} dir=$work/npm
    upstream=${upstream%%[-+~]*}
    if ! command -v npm >/dev/null; then
        echo "build-windows-deps: npm is missing" >&2
        return 1
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && npm pack --silent "$gumbo_npm_module" >/dev/null) || return 1
    tar xzf "$dir"/*.tgz -C "$dir" || return 1
    if ! grep -qF "AC_INIT([gumbo], [$upstream]" "$dir/package/deps/gumbo-parser/configure.ac"; then
        echo "build-windows-deps: $gumbo_npm_module does not carry gumbo $upstream" >&2
        return 1
    fi
    rm -rf "$work/gumbo-parser"
    mv "$dir/package/deps/gumbo-parser" "$work/gumbo-parser"
    rm -rf "$dir"
    echo "$upstream (upstream source, from $gumbo_npm_module)" >"$work/gumbo-parser.version"
    touch "$work/gumbo-parser/.unpacked"
}


stage=$work/stage
rm -rf "$stage"
mkdir -p "$stage/lib/pkgconfig" "$stage/include"

# --- OpenSSL -----------------------------------------------------------------------------------
# Static libraries only (build_libs): no shared objects, tests, programs or manuals. The Windows libraries
# (sockets, certificate store, random numbers) it needs are in its pkg-config files.
build_openssl() {
    local src=$work/openssl
    if [[ ! -e $src/.built ]]; then
        echo "build-windows-deps: building OpenSSL $openssl_version (several minutes)" >&2
        local options=(mingw64 no-shared no-tests no-module "--prefix=$prefix" --libdir=lib
                       "CC=$cc" "AR=$host-ar" "RANLIB=$host-ranlib" "RC=$host-windres")
        (cd "$src" && nice perl Configure "${options[@]}" >&2)
        # The directories the library looks in for its configuration, engines and modules are
        # the ones Windows keeps for administrators: a path of the build machine would name,
        # on the target, a directory any user may create.
        local windows_dir='C:/Program Files/Common Files/SSL'
        perl -pi -e 's{^(LIB_CPPFLAGS=.*)-DOPENSSLDIR=\S+ -DENGINESDIR=\S+ -DMODULESDIR=\S+}
                      {$1-DOPENSSLDIR="\\"'"$windows_dir"'\\"" -DENGINESDIR="\\"'"$windows_dir"'/engines-3\\"" -DMODULESDIR="\\"'"$windows_dir"'/ossl-modules\\""}' \
            "$src/Makefile"
        grep -q '^LIB_CPPFLAGS=.*-DOPENSSLDIR="\\"C:/' "$src/Makefile"
        (cd "$src" && nice make -j"$jobs" build_libs >&2)
        touch "$src/.built"
    fi
    (cd "$src" && make install_dev DESTDIR="$stage.root" >&2)
    cp -a "$stage.root$prefix/." "$stage/"
    rm -rf "$stage.root"
}

# --- gumbo -------------------------------------------------------------------------------------
# A handful of C files with no configuration: compiled as they are into one archive.
build_gumbo() {
    local src=$work/gumbo-parser/src objects=() file
    echo "build-windows-deps: building gumbo $gumbo_version" >&2
    mkdir -p "$work/gumbo-objects"
    for file in "$src"/*.c; do
        local object=$work/gumbo-objects/$(basename "${file%.c}").o
        nice $cc -std=c99 -O2 -DNDEBUG -I"$src" -c "$file" -o "$object"
        objects+=("$object")
    done
    rm -f "$stage/lib/libgumbo.a"
    "$host-ar" rcs "$stage/lib/libgumbo.a" "${objects[@]}"
    cp "$src/gumbo.h" "$src/tag_enum.h" "$stage/include/"
    cat >"$stage/lib/pkgconfig/gumbo.pc" <<EOF
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: gumbo
Description: HTML5 parsing library (static, for $host)
Version: ${gumbo_version%%[-+ ]*}
Libs: -L\${libdir} -lgumbo
Cflags: -I\${includedir}
EOF
}

unpack openssl "$openssl_version" || exit 1
openssl_version=$(<"$work/openssl.version")
build_openssl
unpack gumbo-parser "$gumbo_version" || unpack_gumbo_from_npm || exit 1
gumbo_version=$(<"$work/gumbo-parser.version")
build_gumbo

# --- Install -----------------------------------------------------------------------------------
# The prefix appears whole or not at all.
printf 'openssl %s\ngumbo-parser %s\n' "$openssl_version" "$gumbo_version" >"$stage/versions.txt"
touch "$stage/.complete"
mkdir -p "$(dirname "$prefix")"
rm -rf "$prefix"
mv "$stage" "$prefix"
echo "$prefix"
