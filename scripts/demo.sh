#!/usr/bin/env bash
# The main job, shown on real servers configured as a mail provider's are: builds zenmar, starts
# a mail server (postfix) and a POP3 server (dovecot) on 127.0.0.1, sends a message with an
# attachment through the submission port (587: STARTTLS, then a login), lists the mailbox over
# POP3S (995), shows the message and extracts its attachment, deletes it, and stops the servers
# again. Every connection checks the servers' certificate against the throwaway authority that
# the servers' start made (-cafile:).
# Run as root on Debian (it installs the servers' packages the first time). It builds the program
# alone, and installs and starts only postfix and dovecot.
set -euo pipefail
# A reader that stops early (demo.sh | head) must not keep the trap below from stopping the
# servers: write errors then end the script the ordinary way.
trap '' PIPE
# ZENMAR, when given, names the program from where the demo was started.
if [[ -n ${ZENMAR:-} ]]; then ZENMAR=$(realpath -- "$ZENMAR"); fi
cd "$(dirname "$0")/.."
root=$(pwd)
servers=$root/tests/e2e/servers/servers.sh
# shellcheck source=SCRIPTDIR/../tests/e2e/servers/env.sh
source tests/e2e/servers/env.sh

# ZENMAR=path shows another build of the program instead of building build/zenmar.
if [[ -n ${ZENMAR:-} ]]; then
    zenmar=$ZENMAR
else
    echo "== building zenmar (the program alone; a few minutes the first time)"
    bash scripts/install-deps.sh --program
    bash scripts/build.sh --program >/dev/null
    zenmar=$root/build/zenmar
fi

echo "== starting the loopback servers (the first run installs their packages, about a minute)"
bash "$servers" install postfix dovecot
work=""
cleanup() {
    cd "$root"
    [[ -n $work ]] && rm -rf "$work"
    echo "== stopping the servers" || true
    bash "$servers" stop || true
}
trap cleanup EXIT
bash "$servers" start postfix dovecot

work=$(mktemp -d /tmp/zenmar-demo.XXXXXX)
cd "$work"

to=$ZM_USER1@$ZM_MAIL_DOMAIN
from=$ZM_USER2@$ZM_MAIL_DOMAIN
# As a user of a provider would: the server's name (its certificate is for that name), TLS on
# the default port of each way in, the authority to trust.
server=(-host:$ZM_MAIL_HOST "-cafile:$ZM_CA_FILE")
# The passwords stay off the command lines: each on the first line of a file only its owner
# may read.
(umask 077 && printf '%s\n' "$ZM_PASS1" >"$work/mailbox.pass" && printf '%s\n' "$ZM_PASS2" >"$work/send.pass")
mailbox=("${server[@]}" -tls "-user:$ZM_USER1" "-passfile:$work/mailbox.pass")

show() {   # prints a command as one would type it, then runs it
    local shown=zenmar arg
    for arg in "${@:2}"; do
        if [[ $arg == *[[:space:]]* ]]; then shown+=" \"$arg\""; else shown+=" $arg"; fi
    done
    echo
    echo "\$ $shown"
    "$@"
}

# Start from an empty mailbox, so that the listing shows just the demo's message.
"$zenmar" "${mailbox[@]}" -rm -br >/dev/null

printf 'Quarterly figures\n\nNorth  1200\nSouth   950\nEast   1730\nWest    880\n' >report.txt
echo
echo "== 1. send a message with an attachment through the submission port" \
    "($ZM_MAIL_HOST:$ZM_SUBMISSION_PORT, STARTTLS, then a login)"
show "$zenmar" "${server[@]}" -starttls "-login:$ZM_USER2" "-passfile:$work/send.pass" "-from:$from" \
    "-to:$to" "-s:Figures for the meeting" "-msg:Hello, the figures are attached." -a:report.txt

# The server delivers to the mailbox a moment after it accepted the message.
for ((i = 0; i < 100; i++)); do
    "$zenmar" "${mailbox[@]}" -br | grep -q "^There are: 1 messages waiting" && break
    sleep 0.2
done

echo
echo "== 2. list the mailbox through the POP3 server over TLS ($ZM_MAIL_HOST:$ZM_POP3S_PORT)"
show "$zenmar" "${mailbox[@]}" -br

echo
echo "== 3. show the message and extract its attachment"
show "$zenmar" "${mailbox[@]}" -extract
# The command line's extraction tree is the running user's own: in XDG_RUNTIME_DIR when that
# is a directory of this user alone, else in the home directory.
tree=$HOME/.zenmar.tmp
if [[ ${XDG_RUNTIME_DIR:-} == /* && -d $XDG_RUNTIME_DIR && -O $XDG_RUNTIME_DIR &&
      -z $(find "$XDG_RUNTIME_DIR" -maxdepth 0 -perm /022) ]]; then
    tree=$XDG_RUNTIME_DIR/zenmar.tmp
fi
extracted=$tree/~$ZM_USER1/report.txt
echo
echo "\$ cat $extracted"
cat "$extracted"

echo
echo "== 4. delete the message"
show "$zenmar" "${mailbox[@]}" -rm -br

echo
echo "Sent one message with report.txt attached from $from to $to through postfix"
echo "(STARTTLS and a login on $ZM_SUBMISSION_PORT), listed the mailbox and extracted the"
echo "attachment to $extracted through dovecot (POP3S on $ZM_POP3S_PORT), and deleted the message."
