"""The web face through lighttpd, spoken to with plain HTTP requests: logins, sessions, and the
requests it must refuse however they are dressed up. scenarios.py runs these with the others."""

import os
import re
from urllib.parse import unquote

from e2e_support import (TOKEN, check, fresh_mailboxes, http_request, basic_login,
                         mailbox_count, mailbox_messages, header_value, run_zenmar,
                         wait_for_messages)

PROGRAM = "/cgi-bin/zenmar.exe?-cgi:-host:127.0.0.1"
LISTING = PROGRAM + "&-html&-br"
FORM = PROGRAM + "&-post"          # how the actions of the pages' own forms begin
LOGIN_ACTION = FORM + "&-html&-br"

REFUSED_GET = "Refused: sending, deleting and logging out take a form of this site (POST)"
REFUSED_TOKEN = "Refused: the form is out of date or not from this site; load the page again"
REFUSED_ORIGIN = "Refused: the request came from a page of another site"
REFUSED_FILES = "Refused: a web request cannot name files on the server"
COOKIE = re.compile(r"zenmar_session=([0-9A-Za-z_-]+); Path=/cgi-bin/; HttpOnly; SameSite=Strict")


def session_cookie(answer):
    """The Cookie header line a browser sends after this answer's Set-Cookie."""
    found = COOKIE.fullmatch(answer.header("set-cookie"))
    check(found is not None, f"no session cookie: Set-Cookie {answer.header('set-cookie')!r}",
          answer.body)
    return "zenmar_session=" + found.group(1)


def form_tokens(page):
    return re.findall(r'<input type=hidden name=zenmar_token value="([^"]*)">', page)


def form_actions(page):
    """The targets of the page's forms, URL-decoded as the web server hands them on."""
    return [unquote(a) for a in re.findall(r'<form method=post[^>]* action=["\']([^"\']*)["\']',
                                           page)]


def is_login_page(page):
    return (form_actions(page) == [LOGIN_ACTION] and "name=zenmar_user" in page
            and "<input type=password size=30 name=zenmar_pass>" in page
            and "messages waiting" not in page)


def check_session_page(answer, what, cfg, token=None):
    """A page of a live session: every form posts to the program and carries the session's
    token; neither the password nor the user's query login shows anywhere. Returns the token."""
    check(answer.status == 200, f"{what}: HTTP {answer.status}", answer.body)
    check(answer.header("content-type").startswith("text/html"), f"{what}: {answer.headers}")
    tokens, actions = form_tokens(answer.body), form_actions(answer.body)
    check(tokens and len(tokens) == len(actions), f"{what}: {len(tokens)} tokens in "
          f"{len(actions)} forms", answer.body)
    check(len(set(tokens)) == 1 and len(tokens[0]) >= 16, f"{what}: tokens {tokens}")
    check(token is None or tokens[0] == token, f"{what}: the session's token changed")
    check(all(a.startswith("/cgi-bin/zenmar.exe?-cgi:") for a in actions), f"{what}: {actions}")
    check(any(a.endswith("&-post&-logout") for a in actions), f"{what}: no Log out form",
          answer.body)
    for secret in (cfg.pass1, "-pass:", "-user:", "zenmar_pass"):
        check(secret not in answer.body, f"{what}: the page holds {secret!r}", answer.body)
    return tokens[0]


def send_to_user1(cfg, work, subject, *more):
    sent = run_zenmar(cfg, ["-host:127.0.0.1", f"-port:{cfg.smtp_port}",
                            f"-from:{cfg.address(cfg.user2)}", f"-to:{cfg.address(cfg.user1)}",
                            f"-s:{subject}", *more], work)
    check(sent.code == 0, f"send exit code {sent.code}", sent.output)


def web_mailbox_through_lighttpd(cfg, work):
    """The mailbox is listed behind Basic authentication, after a query login and after the
    login form; each opens a session whose cookie alone lists it again. No login: the form."""
    fresh_mailboxes(cfg)
    subject = f"Web & <page> {TOKEN}"
    send_to_user1(cfg, work, subject, "-msg:for the web")
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")
    shown = f"Web &amp; &lt;page&gt; {TOKEN}"

    basic_page = PROGRAM + "&-auth&-html&-br"
    answer = http_request(cfg.http_auth_port, "GET", basic_page)
    check(answer.status == 401 and answer.header("www-authenticate"),
          f"no credentials: HTTP {answer.status}")
    answer = http_request(cfg.http_auth_port, "GET", basic_page,
                          basic_login(cfg.user1, cfg.pass1))
    check("There are: 1 messages waiting" in answer.body, "Basic: count line", answer.body)
    check(shown in answer.body, "Basic: the escaped subject is not on the page", answer.body)
    check_session_page(answer, "Basic listing", cfg)
    session_cookie(answer)

    # The site's zenmar.txt has the web face read over POP3S; a query cannot turn that off.
    dovecot_log = len(cfg.log("dovecot"))
    query_login = f"{PROGRAM}&-user:{cfg.user1}&-pass:{cfg.pass1}&-html&-br"
    answer = http_request(cfg.http_port, "GET", query_login + "&-port:110&-insecure")
    logins = [line for line in cfg.log("dovecot")[dovecot_log:].splitlines()
              if f"Login: user=<{cfg.user1}>" in line]
    check(logins and all(", TLS" in line for line in logins), f"the web face's logins {logins}")
    check(shown in answer.body, "query login: no listing", answer.body)
    token = check_session_page(answer, "query login", cfg)
    cookie = session_cookie(answer)
    again = http_request(cfg.http_port, "GET", LISTING, {"Cookie": cookie})
    check(shown in again.body, "the session cookie does not list the mailbox", again.body)
    check_session_page(again, "listing with the cookie", cfg, token)

    answer = http_request(cfg.http_port, "POST", LOGIN_ACTION,
                          fields={"zenmar_user": cfg.user1, "zenmar_pass": cfg.pass1})
    check(shown in answer.body, "login form: no listing", answer.body)
    check(check_session_page(answer, "login form", cfg) != token,
          "a new login kept the token of the query login's session")
    session_cookie(answer)

    for what, cookie in (("no login", None), ("an unknown session", "zenmar_session=" + "a" * 64)):
        answer = http_request(cfg.http_port, "GET", LISTING, {"Cookie": cookie} if cookie else {})
        check(answer.status == 200 and is_login_page(answer.body),
              f"{what}: no login form", answer.body)
        check(shown not in answer.body and not answer.header("set-cookie"),
              f"{what}: the mailbox or a session came", answer.body)

    # A password the mail server refuses opens no session: whatever cookie its answer sets
    # lists nothing afterwards.
    wrong = http_request(cfg.http_port, "POST", LOGIN_ACTION,
                         fields={"zenmar_user": cfg.user1, "zenmar_pass": "not-it"})
    check(shown not in wrong.body and "messages waiting" not in wrong.body,
          "a wrong password lists the mailbox", wrong.body)
    if wrong.header("set-cookie"):
        answer = http_request(cfg.http_port, "GET", LISTING, {"Cookie": session_cookie(wrong)})
        check(is_login_page(answer.body), "a wrong password opened a session", answer.body)


def web_refuses_forged_requests(cfg, work):
    """Deletes by GET, without the form's token or from another site are refused and the
    message stays; files are served to a login only, never named by the query; after logging
    out the old cookie and token open nothing."""
    fresh_mailboxes(cfg)
    notes = b"notes of the meeting\nline two\n"
    with open(os.path.join(work, "notes.txt"), "wb") as f:
        f.write(notes)
    first, second = f"Keep me {TOKEN}", f"With notes {TOKEN}"
    send_to_user1(cfg, work, first, "-msg:the first")
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the first did not arrive")
    send_to_user1(cfg, work, second, "-msg:the second", "-a:notes.txt")
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 2) == 2, "the second did not arrive")
    port = cfg.http_port
    pages = []

    login = http_request(port, "POST", LOGIN_ACTION,
                         fields={"zenmar_user": cfg.user1, "zenmar_pass": cfg.pass1})
    check("There are: 2 messages waiting" in login.body, "login: no listing", login.body)
    token = check_session_page(login, "login", cfg)
    cookie = session_cookie(login)
    ours = {"Cookie": cookie, "Origin": f"http://127.0.0.1:{port}"}
    delete = FORM + "&-msg:1&-rm&-br&-html"
    check(delete in form_actions(login.body), f"the listing has no form for {delete}", login.body)

    for what, method, target, headers, fields, line in (
            ("GET", "GET", PROGRAM + "&-msg:1&-rm&-br&-html", {"Cookie": cookie}, None,
             REFUSED_GET),
            ("GET with the token", "GET", delete, {"Cookie": cookie}, None, REFUSED_GET),
            ("no token", "POST", delete, ours, {}, REFUSED_TOKEN),
            ("a wrong token", "POST", delete, ours, {"zenmar_token": "x" + token[1:]},
             REFUSED_TOKEN),
            ("another origin", "POST", delete, {"Cookie": cookie, "Origin": "http://evil.example"},
             {"zenmar_token": token}, REFUSED_ORIGIN),
            ("another port", "POST", delete, {"Cookie": cookie, "Origin": "http://127.0.0.1:1"},
             {"zenmar_token": token}, REFUSED_ORIGIN),
            # A sandboxed frame or a page without referrers posts with an opaque origin: it
            # names no site, and without the token nothing is deleted.
            ("an opaque origin", "POST", delete, {"Cookie": cookie, "Origin": "null"},
             {}, REFUSED_TOKEN)):
        answer = http_request(port, method, target, headers, fields)
        pages.append(answer.body)
        check(line in answer.body.splitlines(), f"delete with {what}: not refused", answer.body)
        check("Delete message" not in answer.body, f"delete with {what}: deleted", answer.body)
        check(mailbox_count(cfg, cfg.user1, cfg.pass1) == 2, f"delete with {what}: a message went")

    # The same delete from this site's own form goes through: the refusals were the checks'.
    answer = http_request(port, "POST", delete, ours, {"zenmar_token": token})
    pages.append(answer.body)
    check("Delete message #1" in answer.body, "the form's own delete failed", answer.body)
    left = mailbox_messages(cfg, cfg.user1, cfg.pass1)
    check([header_value(m, "Subject") for m in left] == [second], "the wrong message went")

    # A file extracted for the session is served to it, and to nobody without a login.
    view = http_request(port, "GET", PROGRAM + "&-msg:1&-html&-extract", {"Cookie": cookie})
    check_session_page(view, "message page", cfg, token)
    # Extracted again by every view, the file gets a numbered name once the first is there.
    linked = re.search(r"&-get:(notes(?:-\d+)?\.txt)\"", unquote(view.body))
    check(linked is not None, "no link to notes.txt", view.body)
    own = http_request(port, "GET", PROGRAM + "&-get:" + linked.group(1), {"Cookie": cookie})
    check(own.body.encode("latin-1") == notes and "attachment" in own.header(
        "content-disposition"), f"the session's -get: {own.headers}", own.body)
    stranger = http_request(port, "GET", PROGRAM + "&-get:" + linked.group(1))
    check(is_login_page(stranger.body) and not stranger.header("content-disposition"),
          f"-get without a login: {stranger.headers}", stranger.body)
    check("notes of the meeting" not in stranger.body, "the file came without a login")

    # Files of the server: refused however well the request is made.
    send = f"&-from:{cfg.address(cfg.user1)}&-to:{cfg.address(cfg.user2)}&-s:leak"
    for option in ("-file:/etc/passwd", "-a:/etc/passwd", "-a:../../etc/passwd"):
        answer = http_request(port, "POST", f"{FORM}{send}&{option}", ours,
                              {"zenmar_token": token, "zenmar_data": "text"})
        pages.append(answer.body)
        check(answer.body.startswith(REFUSED_FILES) and "root:" not in answer.body,
              f"{option}: not refused", answer.body)
    check(wait_for_messages(cfg, cfg.user2, cfg.pass2, 1, timeout=2) == 0,
          "a send naming a server file reached user 2")

    # Logging out ends the session: its cookie and token open nothing any more.
    out = http_request(port, "POST", FORM + "&-logout", ours, {"zenmar_token": token})
    pages.append(out.body)
    check(is_login_page(out.body) and "You have logged out" in out.body, "logout", out.body)
    check("Max-Age=0" in out.header("set-cookie"), f"logout cookie {out.header('set-cookie')!r}")
    for what, method, fields in (("listing", "GET", None),
                                 ("delete", "POST", {"zenmar_token": token})):
        target = LISTING if method == "GET" else delete
        answer = http_request(port, method, target, ours, fields)
        pages.append(answer.body)
        check(is_login_page(answer.body), f"{what} with the old cookie", answer.body)
    check(mailbox_count(cfg, cfg.user1, cfg.pass1) == 1, "the old session deleted a message")
    check(all(cfg.pass1 not in page for page in pages), "a page holds the password")


def web_site_under_each_server(cfg, work):
    """lighttpd, nginx through fcgiwrap, and Apache run the program itself as the CGI program:
    it takes the query from QUERY_STRING (lighttpd, nginx) or from its arguments (Apache), finds
    the site's zenmar.txt beside it (its logins go over TLS, as the file says), and no server
    hands out that file."""
    fresh_mailboxes(cfg)
    subject = f"Any server {TOKEN}"
    send_to_user1(cfg, work, subject, "-msg:for every web server")
    check(wait_for_messages(cfg, cfg.user1, cfg.pass1, 1) == 1, "the message did not arrive")
    for server, port in (("lighttpd", cfg.http_port), ("nginx", cfg.http_nginx_port),
                         ("apache2", cfg.http_apache_port)):
        answer = http_request(port, "GET", LISTING)
        check(answer.status == 200 and is_login_page(answer.body),
              f"{server}: no login form (HTTP {answer.status})", answer.body)

        dovecot_log = len(cfg.log("dovecot"))
        answer = http_request(port, "POST", LOGIN_ACTION,
                              fields={"zenmar_user": cfg.user1, "zenmar_pass": cfg.pass1})
        check("There are: 1 messages waiting" in answer.body and subject in answer.body,
              f"{server}: no listing after the login form", answer.body)
        check_session_page(answer, f"{server} listing", cfg)
        logins = [line for line in cfg.log("dovecot")[dovecot_log:].splitlines()
                  if f"Login: user=<{cfg.user1}>" in line]
        check(logins and all(", TLS" in line for line in logins),
              f"{server}: the logins {logins} are not those zenmar.txt asks for")

        answer = http_request(port, "GET", "/cgi-bin/zenmar.txt")
        check(answer.status in (403, 404) and "CAFILE" not in answer.body,
              f"{server}: /cgi-bin/zenmar.txt answered HTTP {answer.status}", answer.body)
