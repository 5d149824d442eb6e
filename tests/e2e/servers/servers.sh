#!/usr/bin/env bash
# Real mail, news and web servers on 127.0.0.1 for the end-to-end tests and the demo.
#
#   servers.sh install   install the Debian packages, the test users and the configuration (root)
#   servers.sh start     start postfix, dovecot, INN and lighttpd, and wait until they answer
#   servers.sh stop      stop what start started, by the pids it recorded
#   servers.sh status    show which listeners answer
#   servers.sh logs      print the servers' logs
#
# No service manager is used: the daemons are started directly and stopped by their pids.
# Nothing listens on another address than 127.0.0.1 and nothing contacts another host.
# lighttpd runs a copy of $ZENMAR (default build/zenmar) taken at start as /cgi-bin/zenmar.exe.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/env.sh
source "$here/env.sh"

readonly pid_dir="$ZM_E2E_DIR/pids"
readonly log_dir="$ZM_E2E_DIR/logs"
readonly start_timeout=30   # seconds a listener may take to answer
readonly all_ports=(25 "$ZM_SMTP_PORT" "$ZM_SMTPS_PORT" "$ZM_SUBMISSION_PORT" 110 "$ZM_POP3_PORT"
    "$ZM_POP3S_PORT" 119 "$ZM_NNTP_PORT" "$ZM_NNTP_AUTH_PORT" "$ZM_NNTPS_PORT" "$ZM_HTTP_PORT"
    "$ZM_HTTP_AUTH_PORT")

# The pid files the daemons write themselves, for a stop whose own records were lost.
declare -A own_pid_file=(
    [postfix]=/var/spool/postfix/pid/master.pid
    [dovecot]=$ZM_E2E_DIR/dovecot/run/master.pid
    [innd]=/run/news/innd.pid
)

say() { echo "servers: $*"; }
die() { echo "servers: $*" >&2; exit 1; }

need_root() { [[ $(id -u) -eq 0 ]] || die "run as root"; }

# ---------------------------------------------------------------------------------------------
# install

mail_packages=(postfix dovecot-core dovecot-pop3d openssl python3)
news_packages=(inn2-inews inn2)
web_packages=(lighttpd)

missing_packages() {
    local p
    for p in "$@"; do
        dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || echo "$p"
    done
}

# Package scripts try to start every daemon on its standard port; a policy-rc.d that answers
# 101 ("action forbidden") keeps them quiet. An existing policy file is left as it was.
policy_file=/usr/sbin/policy-rc.d
policy_added=0
block_service_starts() {
    if [[ ! -e $policy_file ]]; then
        printf '#!/bin/sh\nexit 101\n' >"$policy_file"
        chmod 755 "$policy_file"
        policy_added=1
    fi
}
allow_service_starts() {
    if ((policy_added)); then rm -f "$policy_file"; policy_added=0; fi
}

apt_install() {
    local missing
    missing=$(missing_packages "$@")
    [[ -z $missing ]] && return 0
    say "installing: ${missing//$'\n'/ }"
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        -o Dpkg::Options::=--force-confold $missing >"$log_dir/apt.log" 2>&1 || {
        tail -40 "$log_dir/apt.log"
        die "apt-get install failed"
    }
}

# Names never go to a resolver here: every name the servers use is in /etc/hosts.
ensure_hosts_entry() {
    grep -qE "^127\.0\.0\.1[[:space:]](.*[[:space:]])?$ZM_MAIL_HOST([[:space:]]|$)" /etc/hosts ||
        echo "127.0.0.1 $ZM_MAIL_HOST $ZM_NEWS_HOST $ZM_DOMAIN" >>/etc/hosts
}

ensure_user() {
    local name=$1
    id "$name" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$name"
    install -d -o "$name" -g "$(id -gn "$name")" -m 700 "$(getent passwd "$name" | cut -d: -f6)"
}

configure_postfix() {
    sed -e "s|@MAIL_HOST@|$ZM_MAIL_HOST|g" -e "s|@DOMAIN@|$ZM_DOMAIN|g" -e "s|@LOG@|$log_dir|g" \
        -e "s|@TLS@|$ZM_TLS_DIR|g" "$here/postfix-main.cf.in" >/etc/postfix/main.cf
    # No chroot (the chroot would lack /etc/hosts and friends), and a second listener.
    postconf -F '*/*/chroot = n'
    postconf -M "$ZM_SMTP_PORT/inet=$ZM_SMTP_PORT inet n - n - - smtpd"
    # 465: the handshake first; logins offered (through dovecot), loopback may send without.
    local smtps=$ZM_SMTPS_PORT/inet submission=$ZM_SUBMISSION_PORT/inet
    postconf -M "$smtps=$ZM_SMTPS_PORT inet n - n - - smtpd"
    postconf -P "$smtps/syslog_name=postfix/smtps" "$smtps/smtpd_tls_wrappermode=yes" \
        "$smtps/smtpd_tls_security_level=encrypt" "$smtps/smtpd_sasl_auth_enable=yes"
    # 587: as a provider's submission port: STARTTLS before anything, no login before it, and
    # no mail without a login.
    postconf -M "$submission=$ZM_SUBMISSION_PORT inet n - n - - smtpd"
    postconf -P "$submission/syslog_name=postfix/submission" \
        "$submission/smtpd_tls_security_level=encrypt" "$submission/smtpd_sasl_auth_enable=yes" \
        "$submission/smtpd_tls_auth_only=yes" \
        "$submission/smtpd_client_restrictions=permit_sasl_authenticated,reject" \
        "$submission/smtpd_relay_restrictions=permit_sasl_authenticated,reject"
    [[ -f /etc/aliases ]] || echo "postmaster: root" >/etc/aliases
    newaliases
}

configure_inn() {
    local conf=/etc/news/inn.conf
    set_inn_option() {   # name value: replace the line (commented out or not) or append it
        if grep -qE "^#?$1:" "$conf"; then
            sed -i -E "s|^#?$1:.*|$1: $2|" "$conf"
        else
            echo "$1: $2" >>"$conf"
        fi
    }
    set_inn_option domain "$ZM_DOMAIN"
    set_inn_option pathhost "$ZM_NEWS_HOST"
    set_inn_option fromhost "$ZM_DOMAIN"
    set_inn_option bindaddress 127.0.0.1
    set_inn_option port 119
    set_inn_option status 0
    # nnrpd speaks TLS with the throwaway certificate: STARTTLS on its plain ports, and the
    # whole connection on the NNTPS port (-S).
    set_inn_option tlscertfile "$ZM_TLS_DIR/server.pem"
    set_inn_option tlskeyfile "$ZM_TLS_DIR/server.key"
    # Debian lists loopback as a feeding peer; then a loopback client would get a feed, not a
    # reader. No peers at all: this server only takes local posts.
    cat >/etc/news/incoming.conf <<'EOF'
# No feeding peers: every client is handed to nnrpd as a reader.
streaming: true
max-connections: 8
EOF
    cat >/etc/news/readers.conf <<'EOF'
# Loopback clients may read and post without logging in.
auth "loopback" {
    hosts: "localhost, 127.0.0.1, stdin"
    default: "<loopback>"
}
access "loopback" {
    users: "<loopback>"
    newsgroups: "*"
    access: RPA
}
EOF
    cat >/etc/news/readers-auth.conf <<EOF
# Everyone must log in with AUTHINFO USER/PASS before reading or posting.
auth "login" {
    hosts: "*"
    auth: "ckpasswd -f /etc/news/zenmar-posters"
}
access "login" {
    users: "$ZM_NEWS_USER"
    newsgroups: "*"
    access: RPA
}
EOF
    # ckpasswd reads user:crypt(3)-hash lines.
    echo "$ZM_NEWS_USER:$(openssl passwd -6 "$ZM_NEWS_PASS")" >/etc/news/zenmar-posters
    chown root:news /etc/news/zenmar-posters
    chmod 640 /etc/news/zenmar-posters
}

cmd_install() {
    need_root
    mkdir -p "$log_dir"
    ensure_hosts_entry
    block_service_starts
    trap allow_service_starts EXIT
    if [[ -n $(missing_packages "${mail_packages[@]}" "${news_packages[@]}" \
        "${web_packages[@]}") ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
    fi
    echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
    apt_install "${mail_packages[@]}"
    # INN's package scripts call newaliases, which needs a postfix configuration.
    configure_postfix
    apt_install inn2-inews
    # inn2's post-installation refuses a host name without a domain unless inn.conf names one.
    sed -i -E "s|^#?domain:.*|domain: $ZM_DOMAIN|" /etc/news/inn.conf
    apt_install inn2
    apt_install "${web_packages[@]}"
    allow_service_starts
    trap - EXIT
    configure_inn
    ensure_user "$ZM_USER1"
    ensure_user "$ZM_USER2"
    say "installed"
}

# ---------------------------------------------------------------------------------------------
# start / stop

port_answers() {   # port: true when a TCP connection to 127.0.0.1:port succeeds
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

wait_port() {   # name port [pid]: the pid, when given, must stay alive meanwhile
    local i
    for ((i = 0; i < start_timeout * 10; i++)); do
        port_answers "$2" && return 0
        if [[ -n ${3:-} ]] && ! kill -0 "$3" 2>/dev/null; then
            echo "servers: $1 ended before it answered on 127.0.0.1:$2" >&2
            return 1
        fi
        sleep 0.1
    done
    echo "servers: $1 does not answer on 127.0.0.1:$2 after ${start_timeout}s" >&2
    return 1
}

wait_pid_file() {   # file
    local i
    for ((i = 0; i < start_timeout * 10; i++)); do
        [[ -s $1 ]] && return 0
        sleep 0.1
    done
    return 1
}

start_postfix() {
    # master.pid outlives the master; a stale one would be taken for the new one's.
    rm -f "${own_pid_file[postfix]}"
    postfix check >>"$log_dir/postfix.log" 2>&1 || true
    postfix start >>"$log_dir/postfix.log" 2>&1
    wait_pid_file /var/spool/postfix/pid/master.pid || return 1
    recorded_pid postfix >"$pid_dir/postfix"
    wait_port postfix 25 && wait_port postfix "$ZM_SMTP_PORT" &&
        wait_port postfix "$ZM_SMTPS_PORT" && wait_port postfix "$ZM_SUBMISSION_PORT"
}

write_dovecot_config() {
    local conf=$ZM_E2E_DIR/dovecot/dovecot.conf users=$ZM_E2E_DIR/dovecot/users u p
    mkdir -p "$ZM_E2E_DIR/dovecot"
    : >"$users"
    for u in "$ZM_USER1:$ZM_PASS1" "$ZM_USER2:$ZM_PASS2"; do
        p=${u#*:}
        u=${u%%:*}
        echo "$u:{PLAIN}$p:$(id -u "$u"):$(id -g "$u")::$(getent passwd "$u" | cut -d: -f6)::" \
            >>"$users"
    done
    chmod 640 "$users"
    chgrp dovecot "$users"
    sed -e "s|@DIR@|$ZM_E2E_DIR|g" -e "s|@LOG@|$log_dir|g" \
        -e "s|@POP3_PORT@|$ZM_POP3_PORT|g" -e "s|@TLS@|$ZM_TLS_DIR|g" \
        "$here/dovecot.conf.in" >"$conf"
}

start_dovecot() {
    rm -rf "$ZM_E2E_DIR/dovecot/run"
    write_dovecot_config
    dovecot -c "$ZM_E2E_DIR/dovecot/dovecot.conf" >>"$log_dir/dovecot.log" 2>&1
    wait_pid_file "$ZM_E2E_DIR/dovecot/run/master.pid" || return 1
    cp "$ZM_E2E_DIR/dovecot/run/master.pid" "$pid_dir/dovecot"
    wait_port dovecot 110 && wait_port dovecot "$ZM_POP3_PORT" &&
        wait_port dovecot "$ZM_POP3S_PORT"
}

start_inn() {
    local bin=/usr/lib/news/bin
    install -d -o news -g news /run/news
    rm -f /run/news/innd.pid
    # innd binds port 119 as root, then runs as news; -f keeps it in the foreground for us.
    "$bin/innd" -f >>"$log_dir/innd.log" 2>&1 &
    echo $! >"$pid_dir/innd"
    wait_port innd 119 $! || return 1
    if ! grep -q "^$ZM_GROUP " /var/lib/news/active; then
        "$bin/ctlinnd" -s newgroup "$ZM_GROUP" y zenmar >>"$log_dir/innd.log" 2>&1
    fi
    # Two standalone readers: one open to loopback, one that demands AUTHINFO first.
    local as_news=(setpriv --reuid=news --regid=news --init-groups)
    "${as_news[@]}" "$bin/nnrpd" -D -f -n -b 127.0.0.1 -p "$ZM_NNTP_PORT" \
        >>"$log_dir/nnrpd.log" 2>&1 &
    echo $! >"$pid_dir/nnrpd-open"
    "${as_news[@]}" "$bin/nnrpd" -D -f -n -b 127.0.0.1 -p "$ZM_NNTP_AUTH_PORT" \
        -c readers-auth.conf >>"$log_dir/nnrpd.log" 2>&1 &
    echo $! >"$pid_dir/nnrpd-auth"
    # NNTPS: TLS from the first byte, and AUTHINFO before reading or posting.
    "${as_news[@]}" "$bin/nnrpd" -D -f -n -b 127.0.0.1 -p "$ZM_NNTPS_PORT" -S \
        -c readers-auth.conf >>"$log_dir/nnrpd.log" 2>&1 &
    echo $! >"$pid_dir/nnrpd-tls"
    wait_port nnrpd "$ZM_NNTP_PORT" "$(<"$pid_dir/nnrpd-open")" &&
        wait_port nnrpd "$ZM_NNTP_AUTH_PORT" "$(<"$pid_dir/nnrpd-auth")" &&
        wait_port nnrpd "$ZM_NNTPS_PORT" "$(<"$pid_dir/nnrpd-tls")"
}

start_lighttpd() {
    local www=$ZM_E2E_DIR/www program=${ZENMAR:-$root/build/zenmar}
    rm -rf "$www"
    install -d "$www/htdocs" "$www/cgi-bin" "$www/bin"
    install -d -o www-data -g www-data -m 700 "$www/data"
    # A copy, so that the web server's user may run it wherever the work tree lies.
    if [[ -x $program ]]; then
        install -m 755 "$program" "$www/bin/zenmar"
    else
        echo "servers: $program is not built; /cgi-bin/zenmar.exe will fail" >&2
    fi
    # The program reads zenmar.txt in its working directory: the wrapper runs it in www/run,
    # outside everything the web server serves. Only these hosts may be named by a request.
    # The site works as with a mail provider: it reads over POP3S (995) and sends through the
    # submission port (587: STARTTLS, then the mailbox login), trusting the test authority. A
    # request's query has no say in that.
    install -d "$www/run"
    printf '%s\n' "HOST 127.0.0.1" "HOST localhost" "POP3TLS TLS" "SMTPTLS STARTTLS" \
        "SMTPLOGIN YES" "CAFILE $ZM_CA_FILE" >"$www/run/zenmar.txt"
    sed -e "s|@ZENMAR@|$www/bin/zenmar|" -e "s|@RUNDIR@|$www/run|" "$here/cgi-wrapper.py.in" \
        >"$www/cgi-bin/zenmar.exe"
    chmod 755 "$www/cgi-bin/zenmar.exe"
    printf '%s:%s\n' "$ZM_USER1" "$ZM_PASS1" "$ZM_USER2" "$ZM_PASS2" >"$www/users"
    chgrp www-data "$www/users"
    chmod 640 "$www/users"
    local start_page='/cgi-bin/zenmar.exe?-cgi:-host:127.0.0.1&-auth&-html&-br'
    echo "<html><body><a href=\"$start_page\">mailbox</a></body></html>" >"$www/htdocs/index.html"
    sed -e "s|@DIR@|$ZM_E2E_DIR|g" -e "s|@LOG@|$log_dir|g" -e "s|@HTTP_PORT@|$ZM_HTTP_PORT|g" \
        -e "s|@HTTP_AUTH_PORT@|$ZM_HTTP_AUTH_PORT|g" "$here/lighttpd.conf.in" >"$www/lighttpd.conf"
    # lighttpd opens its error log as www-data.
    touch "$log_dir/lighttpd.log"
    chown www-data:www-data "$log_dir/lighttpd.log"
    lighttpd -D -f "$www/lighttpd.conf" >>"$log_dir/lighttpd.log" 2>&1 &
    echo $! >"$pid_dir/lighttpd"
    wait_port lighttpd "$ZM_HTTP_PORT" $! && wait_port lighttpd "$ZM_HTTP_AUTH_PORT" $!
}

cmd_logs() {
    local f
    for f in "$log_dir"/*.log /var/log/news/errlog /var/log/news/news.err; do
        [[ -s $f ]] || continue
        echo "----- $f (last 30 lines)"
        tail -30 "$f"
    done
}

cmd_start() {
    need_root
    mkdir -p "$pid_dir" "$log_dir"
    cmd_stop >/dev/null 2>&1 || true
    local f p
    for f in "$log_dir"/*.log; do [[ -f $f ]] && : >"$f"; done
    for p in "${all_ports[@]}"; do
        port_answers "$p" && die "127.0.0.1:$p is taken by another program"
    done
    # A fresh throwaway authority and certificates for every start (certs.sh says which).
    bash "$here/certs.sh" "$ZM_TLS_DIR"
    local ok=1
    start_postfix || ok=0
    ((ok)) && { start_dovecot || ok=0; }
    ((ok)) && { start_inn || ok=0; }
    ((ok)) && { start_lighttpd || ok=0; }
    if ((!ok)); then
        cmd_logs
        cmd_stop
        die "start failed"
    fi
    say "started (smtp 25,$ZM_SMTP_PORT,$ZM_SMTPS_PORT,$ZM_SUBMISSION_PORT" \
        " pop3 110,$ZM_POP3_PORT,$ZM_POP3S_PORT  nntp 119,$ZM_NNTP_PORT,$ZM_NNTP_AUTH_PORT,$ZM_NNTPS_PORT" \
        " http $ZM_HTTP_PORT,$ZM_HTTP_AUTH_PORT)"
}

recorded_pid() {   # name: the live pid that start recorded (or the daemon's own file names)
    local f pid
    for f in "$pid_dir/$1" ${own_pid_file[$1]:+"${own_pid_file[$1]}"}; do
        [[ -f $f ]] || continue
        pid=$(<"$f")
        pid=${pid//[[:space:]]/}
        if [[ $pid =~ ^[0-9]+$ ]] && kill -0 "$pid" 2>/dev/null; then
            echo "$pid"
            return 0
        fi
    done
    return 0
}

cmd_stop() {
    local name pid i pids=()
    # innd shuts down cleanly (and at once) on its control channel; the others on SIGTERM.
    if [[ -n $(recorded_pid innd) ]]; then
        /usr/lib/news/bin/ctlinnd -s -t 10 shutdown "end of tests" >/dev/null 2>&1 || true
    fi
    for name in lighttpd nnrpd-tls nnrpd-auth nnrpd-open innd dovecot postfix; do
        pid=$(recorded_pid "$name")
        rm -f "$pid_dir/$name"
        [[ -n $pid ]] || continue
        kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
    done
    # The daemons take a few seconds each to end their children; wait for all at once.
    for ((i = 0; i < 150 && ${#pids[@]}; i++)); do
        local alive=()
        for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && alive+=("$pid"); done
        pids=("${alive[@]}")
        ((${#pids[@]})) && sleep 0.1
    done
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    say "stopped"
}

cmd_status() {
    local p
    for p in "${all_ports[@]}"; do
        if port_answers "$p"; then echo "127.0.0.1:$p answers"; else echo "127.0.0.1:$p closed"; fi
    done
}

case "${1:-}" in
install) cmd_install ;;
start) cmd_start ;;
stop) cmd_stop ;;
status) cmd_status ;;
logs) cmd_logs ;;
*) echo "usage: $0 install | start | stop | status | logs" >&2; exit 2 ;;
esac
