# The web servers of the end-to-end tests: the site they share and how each starts. Sourced by
# servers.sh, whose names (www, log_dir, pid_dir, wait_port, ...) it uses.
# shellcheck shell=bash disable=SC2154

# The web site every web server serves: /cgi-bin/zenmar.exe is a copy of the program itself
# (so that the web server's user may run it wherever the work tree lies), run as the CGI
# program with no wrapper. Each server runs a CGI program in the directory that holds it, so
# the site's zenmar.txt lies beside it; the servers run nothing else there and serve no file of
# it. Only the hosts of zenmar.txt may be named by a request. The site works as with a mail
# provider: it reads over POP3S (995) and sends through the submission port (587: STARTTLS,
# then the mailbox login), trusting the test authority; a request's query has no say in that.
write_web_site() {
    local program=${ZENMAR:-$root/build/zenmar}
    rm -rf "$www"
    install -d "$www/htdocs" "$www/cgi-bin"
    install -d -o www-data -g www-data -m 700 "$www/data"
    if [[ -x $program ]]; then
        install -m 755 "$program" "$www/cgi-bin/zenmar.exe"
    else
        echo "servers: $program is not built; /cgi-bin/zenmar.exe will fail" >&2
    fi
    printf '%s\n' "HOST 127.0.0.1" "HOST localhost" "POP3TLS TLS" "SMTPTLS STARTTLS" \
        "SMTPLOGIN YES" "CAFILE $ZM_CA_FILE" >"$www/cgi-bin/zenmar.txt"
    (umask 027 && printf '%s:%s\n' "$ZM_USER1" "$ZM_PASS1" "$ZM_USER2" "$ZM_PASS2" >"$www/users")
    chgrp www-data "$www/users"
    local start_page='/cgi-bin/zenmar.exe?-cgi:-host:127.0.0.1&-auth&-html&-br'
    echo "<html><body><a href=\"$start_page\">mailbox</a></body></html>" >"$www/htdocs/index.html"
}

fill_template() {   # template output: the @...@ names of the web servers' configurations
    sed -e "s|@DIR@|$ZM_E2E_DIR|g" -e "s|@LOG@|$log_dir|g" -e "s|@HTTP_PORT@|$ZM_HTTP_PORT|g" \
        -e "s|@HTTP_AUTH_PORT@|$ZM_HTTP_AUTH_PORT|g" -e "s|@HTTP_NGINX_PORT@|$ZM_HTTP_NGINX_PORT|g" \
        -e "s|@HTTP_APACHE_PORT@|$ZM_HTTP_APACHE_PORT|g" "$1" >"$2"
}

start_lighttpd() {
    fill_template "$here/lighttpd.conf.in" "$www/lighttpd.conf"
    # lighttpd opens its error log as www-data.
    touch "$log_dir/lighttpd.log"
    chown www-data:www-data "$log_dir/lighttpd.log"
    lighttpd -D -f "$www/lighttpd.conf" >>"$log_dir/lighttpd.log" 2>&1 &
    echo $! >"$pid_dir/lighttpd"
    wait_port lighttpd "$ZM_HTTP_PORT" $! && wait_port lighttpd "$ZM_HTTP_AUTH_PORT" $!
}

# nginx hands /cgi-bin/zenmar.exe to fcgiwrap, which runs it as a CGI program, both as www-data.
# One fcgiwrap process, which forks only for the program: a stop by its pid ends it whole.
start_nginx() {
    # The socket lies in a directory of the web server's user, who alone may connect to it.
    local socket=$www/fcgiwrap/socket
    install -d -o www-data -g www-data -m 700 "$www/fcgiwrap"
    setpriv --reuid=www-data --regid=www-data --init-groups \
        fcgiwrap -c 1 -s "unix:$socket" >>"$log_dir/fcgiwrap.log" 2>&1 &
    echo $! >"$pid_dir/fcgiwrap"
    local i
    for ((i = 0; i < start_timeout * 10; i++)); do
        [[ -S $socket ]] && break
        sleep 0.1
    done
    [[ -S $socket ]] || { echo "servers: fcgiwrap made no socket $socket" >&2; return 1; }
    fill_template "$here/nginx.conf.in" "$www/nginx.conf"
    install -d "$www/nginx-temp"
    nginx -c "$www/nginx.conf" -g 'daemon off;' >>"$log_dir/nginx.log" 2>&1 &
    echo $! >"$pid_dir/nginx"
    wait_port nginx "$ZM_HTTP_NGINX_PORT" $!
}

start_apache2() {
    fill_template "$here/apache2.conf.in" "$www/apache2.conf"
    install -d "$www/apache2-run"
    # In a session of its own: Apache ends its children by signalling its whole process group,
    # which would otherwise be ours (the tests, the other servers, the stop itself).
    setsid apache2 -f "$www/apache2.conf" -DFOREGROUND >>"$log_dir/apache2.log" 2>&1 &
    echo $! >"$pid_dir/apache2"
    wait_port apache2 "$ZM_HTTP_APACHE_PORT" $!
}
