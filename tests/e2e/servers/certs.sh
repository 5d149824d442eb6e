#!/usr/bin/env bash
# Throwaway certificates for the loopback servers, made afresh by every `servers.sh start`:
#
#   ca.pem               the authority every TLS run of the tests trusts (-cafile:)
#   server.pem/.key      the real servers' certificate: the test host names and 127.0.0.1
#   other-name.pem/.key  signed by that authority, but for a name no test connects to
#   untrusted.pem/.key   for the test host names, signed by an authority nobody trusts
#   expired.pem/.key     for the test host names, signed by the authority, valid in 2020 only
#
#   certs.sh DIR
#
# EC keys: quick to make. Nothing here is kept: the keys die with the directory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=SCRIPTDIR/env.sh
source "$here/env.sh"
dir=$1

new_key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

# An authority's self-signed certificate: name key cert
new_authority() {
    new_key "$2"
    openssl req -x509 -new -key "$2" -out "$3" -days 2 -subj "/CN=$1" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# A server certificate signed by an authority: name ca-cert ca-key alt-names out-base [dates]
# The dates (YYYYMMDDHHMMSSZ start and end), when given, go through `openssl ca`, the one
# signer of this openssl that takes a validity in the past.
sign_server() {
    local name=$1 ca_cert=$2 ca_key=$3 alt=$4 out=$5 start=${6:-} end=${7:-}
    local ext=$dir/$(basename "$out").ext
    new_key "$out.key"
    openssl req -new -key "$out.key" -out "$out.csr" -subj "/CN=$name" 2>/dev/null
    printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" \
        "extendedKeyUsage=serverAuth" "subjectAltName=$alt" >"$ext"
    if [[ -z $start ]]; then
        openssl x509 -req -in "$out.csr" -CA "$ca_cert" -CAkey "$ca_key" -CAcreateserial \
            -days 2 -extfile "$ext" -out "$out.pem" 2>/dev/null
        return
    fi
    local db=$dir/ca-db
    mkdir -p "$db"
    : >"$db/index.txt"
    cat >"$db/ca.cnf" <<EOF
[ca]
default_ca = throwaway
[throwaway]
database = $db/index.txt
new_certs_dir = $db
serial = $db/serial
default_md = sha256
policy = anything
unique_subject = no
[anything]
commonName = supplied
EOF
    openssl rand -hex 8 >"$db/serial"
    openssl ca -batch -config "$db/ca.cnf" -cert "$ca_cert" -keyfile "$ca_key" \
        -startdate "$start" -enddate "$end" -extfile "$ext" -notext \
        -in "$out.csr" -out "$out.pem" 2>"$db/ca.log"
}

rm -rf "$dir"
install -d -m 755 "$dir"
names="DNS:$ZM_MAIL_HOST,DNS:$ZM_NEWS_HOST,DNS:$ZM_DOMAIN,DNS:localhost,IP:127.0.0.1"
new_authority "zenmar test authority" "$dir/ca.key" "$dir/ca.pem"
new_authority "an authority nobody trusts" "$dir/stranger-ca.key" "$dir/stranger-ca.pem"
sign_server "$ZM_MAIL_HOST" "$dir/ca.pem" "$dir/ca.key" "$names" "$dir/server"
sign_server "other.example" "$dir/ca.pem" "$dir/ca.key" "DNS:other.example" "$dir/other-name"
sign_server "$ZM_MAIL_HOST" "$dir/stranger-ca.pem" "$dir/stranger-ca.key" "$names" \
    "$dir/untrusted"
sign_server "$ZM_MAIL_HOST" "$dir/ca.pem" "$dir/ca.key" "$names" "$dir/expired" \
    20200101000000Z 20200201000000Z
rm -rf "$dir"/*.csr "$dir"/*.ext "$dir"/*.srl "$dir/ca-db" "$dir"/*ca.key
# The servers read their key as root, except nnrpd, which runs as news.
chmod 644 "$dir"/*.pem
chmod 600 "$dir"/*.key
if getent group news >/dev/null; then
    chgrp news "$dir/server.key"
    chmod 640 "$dir/server.key"
fi
