#!/usr/bin/env bash
# Real mail, news and web servers on 127.0.0.1 for the end-to-end tests and the demo.
#
#   servers.sh install [SERVER ...]   install the Debian packages, the test users and the
#                                     configuration (root)
#   servers.sh start [SERVER ...]     start the servers, and wait until they answer
#   servers.sh stop      stop what start started, by the pids it recorded, and remove the files
#                        that hold the test passwords and keys
#   servers.sh status    show which listeners answer
#   servers.sh logs      print the servers' logs
#   servers.sh hosts     add the servers' names to /etc/hosts unless they are there (install does)
#
# SERVER is one of postfix, dovecot, inn, lighttpd, nginx, apache2; without any, all of them.
# No service manager is used: the daemons are started directly and stopped by their pids.
# Nothing listens on another address than 127.0.0.1 and nothing contacts another host.
# lighttpd, nginx through fcgiwrap, and Apache run a copy of $ZENMAR (default build/zenmar)
# taken at start as /cgi-bin/zenmar.exe, with no wrapper between the web server and the program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
# shellcheck source=SCRIPTDIR/env.sh
source "$here/env.sh"

readonly pid_dir="$ZM_E2E_DIR/pids"
readonly log_dir="$ZM_E2E_DIR/logs"
readonly start_timeout=30   # seconds a listener may take to answer
readonly all_servers=(postfix dovecot inn lighttpd nginx apache2)
declare -A server_ports=(
    [postfix]="25 $ZM_SMTP_PORT $ZM_SMTPS_PORT $ZM_SUBMISSION_PORT"
    [dovecot]="110 $ZM_POP3_PORT $ZM_POP3S_PORT"
    [inn]="119 $ZM_NNTP_PORT $ZM_NNTP_AUTH_PORT $ZM_NNTPS_PORT"
    [lighttpd]="$ZM_HTTP_PORT $ZM_HTTP_AUTH_PORT"
    [nginx]="$ZM_HTTP_NGINX_PORT"
    [apache2]="$ZM_HTTP_APACHE_PORT"
)

# The files that hold the test passwords, the servers' private keys or secrets of their own:
# dovecot's users and runtime directory, the web site (its Basic users file, the web face's
# sessions and their key), the certificates and keys, INN's poster file. stop removes them.
readonly news_posters=/etc/news/zenmar-posters
readonly www=$ZM_E2E_DIR/www
readonly secret_files=("$ZM_E2E_DIR/dovecot/users" "$ZM_E2E_DIR/dovecot/run" "$www" "$ZM_TLS_DIR"
    "$news_posters")

# The pid files the daemons write themselves, for a stop whose own records were lost.
declare -A own_pid_file=(
    [postfix]=/var/spool/postfix/pid/master.pid
    [dovecot]=$ZM_E2E_DIR/dovecot/run/master.pid
    [innd]=/run/news/innd.pid
)

say() { echo "servers: $*"; }
die() { echo "servers: $*" >&2; exit 1; }

need_root() { [[ $(id -u) -eq 0 ]] || die "run as root"; }

# The servers named on the command line (all of them without any), checked.
chosen=()
choose_servers() {
    local name known
    chosen=("$@")
    ((${#chosen[@]})) || chosen=("${all_servers[@]}")
    for name in "${chosen[@]}"; do
        for known in "${all_servers[@]}"; do [[ $name == "$known" ]] && continue 2; done
        die "unknown server $name (one of: ${all_servers[*]})"
    done
}
chose() {   # name: true when the server is among the chosen
    local name
    for name in "${chosen[@]}"; do [[ $name == "$1" ]] && return 0; done
    return 1
}

# ---------------------------------------------------------------------------------------------
# install

declare -A server_packages=(
    [postfix]="postfix openssl python3"
    [dovecot]="dovecot-core dovecot-pop3d openssl"
    [inn]="inn2-inews inn2"
    [lighttpd]="lighttpd"
    [nginx]="nginx fcgiwrap"
    [apache2]="apache2"
)

missing_packages() {
    local p
    for p in "$@"; do
        # The status alone: a reader that stops early would make a long listing fail.
        [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) == "install ok installed" ]] ||
            echo "$p"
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

# Names never go to a resolver here: every name the servers use is in /etc/hosts, on one line
# that is written once however often install runs.
readonly hosts_line="127.0.0.1 $ZM_MAIL_HOST $ZM_NEWS_HOST $ZM_DOMAIN"
ensure_hosts_entry() {
    local count kept
    count=$(grep -cxF "$hosts_line" /etc/hosts || true)
    if ((count == 0)); then
        echo "$hosts_line" >>/etc/hosts
    elif ((count > 1)); then
        # Earlier versions added the line again at every install: the first one stays. The file
        # is rewritten in place (in a container it may be mounted from outside).
        kept=$(awk -v line="$hosts_line" '$0 != line || !seen++' /etc/hosts)
        printf '%s\n' "$kept" >/etc/hosts
    fi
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
    auth: "ckpasswd -f $news_posters"
}
access "login" {
    users: "$ZM_NEWS_USER"
    newsgroups: "*"
    access: RPA
}
EOF
}

cmd_install() {
    need_root
    choose_servers "$@"
    mkdir -p "$log_dir"
    ensure_hosts_entry
    block_service_starts
    trap allow_service_starts EXIT
    local name packages=()
    for name in "${chosen[@]}"; do
        # shellcheck disable=SC2206
        packages+=(${server_packages[$name]})
    done
    if [[ -n $(missing_packages "${packages[@]}") ]]; then
        DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
    fi
    if chose postfix || chose inn; then
        echo "postfix postfix/main_mailer_type select No configuration" | debconf-set-selections
        # shellcheck disable=SC2086
        apt_install ${server_packages[postfix]}
        # INN's package scripts call newaliases, which needs a postfix configuration.
        configure_postfix
    fi
    # shellcheck disable=SC2086
    chose dovecot && apt_install ${server_packages[dovecot]}
    if chose inn; then
        apt_install inn2-inews
        # inn2's post-installation refuses a host name without a domain unless inn.conf names
        # one.
        sed -i -E "s|^#?domain:.*|domain: $ZM_DOMAIN|" /etc/news/inn.conf
        apt_install inn2
    fi
    chose lighttpd && apt_install lighttpd
    # shellcheck disable=SC2086
    chose nginx && apt_install ${server_packages[nginx]}
    chose apache2 && apt_install apache2
    allow_service_starts
    trap - EXIT
    chose inn && configure_inn
    ensure_user "$ZM_USER1"
    ensure_user "$ZM_USER2"
    say "installed: ${chosen[*]}"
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
    # The poster's password, for ckpasswd (user:crypt(3)-hash lines); stop removes it.
    (umask 027 && echo "$ZM_NEWS_USER:$(openssl passwd -6 "$ZM_NEWS_PASS")" >"$news_posters")
    chown root:news "$news_posters"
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

# write_web_site, start_lighttpd, start_nginx, start_apache2
# shellcheck source=SCRIPTDIR/web_servers.sh
source "$here/web_servers.sh"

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
    choose_servers "$@"
    mkdir -p "$pid_dir" "$log_dir"
    cmd_stop >/dev/null 2>&1 || true
    local f p name ok=1 listening=()
    for f in "$log_dir"/*.log; do [[ -f $f ]] && : >"$f"; done
    for name in "${chosen[@]}"; do
        for p in ${server_ports[$name]}; do
            port_answers "$p" && die "127.0.0.1:$p is taken by another program"
        done
    done
    # A fresh throwaway authority and certificates for every start (certs.sh says which).
    bash "$here/certs.sh" "$ZM_TLS_DIR"
    if chose lighttpd || chose nginx || chose apache2; then write_web_site; fi
    for name in "${all_servers[@]}"; do
        chose "$name" || continue
        "start_$name" || { ok=0; break; }
        listening+=("$name ${server_ports[$name]// /,}")
    done
    if ((!ok)); then
        cmd_logs
        cmd_stop
        die "start failed"
    fi
    local joined
    joined=$(IFS=';'; echo "${listening[*]}")
    say "started on 127.0.0.1: ${joined//;/; }"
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
    local name pid i f pids=()
    # innd shuts down cleanly (and at once) on its control channel; the others on SIGTERM.
    if [[ -n $(recorded_pid innd) ]]; then
        /usr/lib/news/bin/ctlinnd -s -t 10 shutdown "end of tests" >/dev/null 2>&1 || true
    fi
    for name in apache2 nginx fcgiwrap lighttpd nnrpd-tls nnrpd-auth nnrpd-open innd dovecot \
        postfix; do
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
    local removed=()
    for f in "${secret_files[@]}"; do
        [[ -e $f ]] || continue
        rm -rf -- "$f"
        removed+=("$f")
    done
    say "stopped${removed:+; removed ${removed[*]}}"
}

cmd_status() {
    local p
    # shellcheck disable=SC2068
    for p in ${server_ports[@]}; do
        if port_answers "$p"; then echo "127.0.0.1:$p answers"; else echo "127.0.0.1:$p closed"; fi
    done
}

case "${1:-}" in
install) shift; cmd_install "$@" ;;
start) shift; cmd_start "$@" ;;
hosts) need_root; ensure_hosts_entry ;;
stop) cmd_stop ;;
status) cmd_status ;;
logs) cmd_logs ;;
*) echo "usage: $0 install [SERVER ...] | start [SERVER ...] | stop | status | logs | hosts" >&2
   exit 2 ;;
esac
