#!/bin/bash
# Makes the throwaway certificates of the TLS tests in directory $1:
#   ca.pem                the test authority the client is told to trust (-cafile:)
#   server.pem/.key       for 127.0.0.1 and localhost, signed by the authority
#   ipv6.pem/.key         for the address ::1 alone, signed by the authority
#   other.pem/.key        for another name (mail.other.test), signed by the authority
#   expired.pem/.key      for 127.0.0.1 and localhost, valid only in 2020
#   stranger.pem/.key     for 127.0.0.1 and localhost, signed by an authority nobody trusts
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
quiet() { "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }; }

authority() {  # name
    quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
        -subj "/CN=zenmar test $1" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign
}

# A minimal authority set-up for `openssl ca`, which alone can date a certificate in the past.
signing_config() {  # authority
    mkdir -p "db.$1"
    : > "db.$1/index.txt"
    echo 01 > "db.$1/serial"
    cat > "$1.cnf" <<CNF
[ca]
default_ca = this
[this]
database = db.$1/index.txt
serial = db.$1/serial
new_certs_dir = db.$1
certificate = $1.pem
private_key = $1.key
default_md = sha256
policy = anything
copy_extensions = copy
unique_subject = no
[anything]
commonName = supplied
CNF
}

leaf() {  # name authority subject-alt-names [ca dates...]
    local name=$1 ca=$2 names=$3
    shift 3
    quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$name.key" -out "$name.csr" \
        -subj "/CN=${names%%,*}" -addext "subjectAltName=$(echo "$names" | sed \
        -e 's/\([^,]*\)/DNS:\1/g' -e 's/DNS:\([0-9.:]*\)\(,\|$\)/IP:\1\2/g')"
    quiet openssl ca -batch -config "$ca.cnf" -in "$name.csr" -out "$name.pem" -notext "$@"
}

authority ca
authority stranger_ca
signing_config ca
signing_config stranger_ca
leaf server ca "localhost,127.0.0.1" -days 30
leaf other ca "mail.other.test" -days 30
leaf ipv6 ca "::1" -days 30
leaf expired ca "localhost,127.0.0.1" -startdate 20200101000000Z -enddate 20200201000000Z
leaf stranger stranger_ca "localhost,127.0.0.1" -days 30
