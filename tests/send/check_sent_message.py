"""Checks the data of one sent message against the limits of mail lines and reads it back.

Argument: a file holding the message data as it went on the wire after DATA, up to and
including the end-of-data line. Prints one line per finding, in this order:

    problem: WHAT            a limit the data breaks, or a defect the parser found
    subject: "TEXT"
    from|to|cc: "NAME" ADDRESS   one line per mailbox
    text: CHARSET "TEXT"     the message text (line ends as LF)
    attachment: "NAME" SIZE SHA256
"""
import email
import email.policy
import hashlib
import json
import re
import sys

sys.stdout.reconfigure(encoding='utf-8')
out = []


def quoted(text):
    return json.dumps(text, ensure_ascii=False)


def problem(what):
    out.append('problem: ' + what)


wire = open(sys.argv[1], 'rb').read()
if not wire.endswith(b'\r\n.\r\n'):
    problem('no end of data')
body = wire[:-3]
if re.search(rb'(?<!\r)\n|\r(?!\n)', wire):
    problem('a bare CR or LF')
lines = body.split(b'\r\n')
data = b'\r\n'.join(line[1:] if line.startswith(b'.') else line for line in lines)
lines = data.split(b'\r\n')

head_end = lines.index(b'') if b'' in lines else len(lines)
for number, line in enumerate(lines):
    if len(line) > 998:
        problem('line %d is %d octets long' % (number + 1, len(line)))
    if number < head_end and len(line) > 78 and re.search(rb'\S[ \t]', line):
        problem('header line %d could have been folded' % (number + 1))

msg = email.message_from_bytes(data, policy=email.policy.default)
for name in ('To', 'Cc', 'From', 'Subject', 'Message-ID', 'Date'):
    if len(msg.get_all(name, [])) > 1:
        problem('more than one %s line' % name)
if not re.fullmatch(r'<[^<>@\s]+@[^<>@\s]+>', str(msg.get('Message-ID', ''))):
    problem('no valid Message-ID: %r' % msg.get('Message-ID'))

for part in msg.walk():
    for defect in part.defects:
        problem('defect %s' % type(defect).__name__)
    if part.is_multipart():
        continue
    encoding = part.get('Content-Transfer-Encoding', '7bit').lower()
    payload = part.get_payload(decode=False).encode('ascii', 'surrogateescape')
    for line in payload.split(b'\n'):
        line = line.rstrip(b'\r')
        if encoding in ('quoted-printable', 'base64') and len(line) > 76:
            problem('%s line of %d characters' % (encoding, len(line)))
        if encoding == 'quoted-printable' and line[-1:] in (b' ', b'\t'):
            problem('blank at the end of a quoted-printable line')
    if encoding == '7bit' and re.search(rb'[\x80-\xff]', payload):
        problem('8-bit bytes in a 7bit part')

out.append('subject: ' + quoted(str(msg.get('Subject', ''))))
for name in ('from', 'to', 'cc'):
    header = msg.get(name)
    if header is not None:
        for address in header.addresses:
            out.append('%s: %s %s' % (name, quoted(address.display_name), address.addr_spec))

text = msg.get_body(preferencelist=('plain', 'html'))
if text is not None and text.get_filename() is None:
    content = text.get_content().replace('\r\n', '\n')
    out.append('text: %s %s' % (text.get_content_charset(), quoted(content)))
for part in msg.iter_attachments():
    if part.get_filename() is None and part is text:
        continue
    data = part.get_payload(decode=True)
    out.append('attachment: %s %d %s' % (quoted(part.get_filename()), len(data),
                                          hashlib.sha256(data).hexdigest()))
print('\n'.join(out))
