# shellcheck shell=bash
# The certificates of the TLS benchmarks (bench/tls_send.sh, bench/pop3_save.sh --tls); sourced,
# not run.

# make_tls_files DIR: a throwaway CA (DIR/ca.pem) and a server certificate it signed for
# 127.0.0.1 and localhost (DIR/server.pem, key DIR/server.key), all with P-256 keys, valid for a
# day. Needs openssl.
make_tls_files() {
    local dir=$1
    mkdir -p "$dir"
    openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
        -keyout "$dir/ca.key" -out "$dir/ca.pem" -days 1 -subj "/CN=bench CA" \
        >/dev/null 2>&1
    openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
        -keyout "$dir/server.key" -out "$dir/server.csr" -subj "/CN=127.0.0.1" >/dev/null 2>&1
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' > "$dir/server.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
        -CAcreateserial -days 1 -extfile "$dir/server.ext" -out "$dir/server.pem" >/dev/null 2>&1
    if [ ! -s "$dir/server.pem" ]; then
        echo "could not make the test certificates" >&2
        exit 1
    fi
}
