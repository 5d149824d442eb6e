"""The two builds compared: how each is started, where each writes, and the masks of what must
differ between two runs (or two systems) however right both are."""

import os
import re
import shutil
import subprocess
import tempfile


class Run:
    def __init__(self, code, output, error):
        self.code, self.output, self.error = code, output, error


class Side:
    """One build. `command` is the program with what starts it (wine and zenmar.exe, or the
    Linux program alone); `windows` says whether paths are to be given as Windows names."""

    def __init__(self, name, command, windows=False, prefix=None):
        self.name, self.command, self.windows, self.prefix = name, list(command), windows, prefix

    def environment(self, scratch, extra):
        env = {k: v for k, v in os.environ.items()
               if k not in ("XDG_RUNTIME_DIR", "ZENMAR_PATH", "ZENMAR_PASSWORD", "QUERY_STRING",
                            "REQUEST_METHOD", "GATEWAY_INTERFACE", "CONTENT_LENGTH",
                            "CONTENT_TYPE", "AUTH_TYPE", "HTTP_AUTHORIZATION", "TMPDIR")}
        # Wine turns UTF-8 arguments and file names into the program's text only when the Unix
        # side of it reads them as UTF-8.
        env["LANG"] = "C.UTF-8"
        if self.windows:
            env["WINEPREFIX"] = self.prefix
            env["WINEDEBUG"] = "-all"
        else:
            # The command line's extraction tree is $HOME/.zenmar.tmp; one per scenario here.
            env["HOME"] = os.path.join(scratch, "home")
            os.makedirs(env["HOME"], mode=0o700, exist_ok=True)
        env.update(extra)
        return env

    def run(self, args, scratch, stdin=b"", env=None, timeout=90):
        # Output goes to files, not pipes: a pipe would also wait for any helper process wine
        # left holding it.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.run(self.command + list(args), cwd=scratch, input=stdin,
                                  stdout=out, stderr=err, timeout=timeout,
                                  env=self.environment(scratch, env or {}))
            out.seek(0)
            err.seek(0)
            return Run(proc.returncode, out.read(), err.read())

    def extraction_dir(self, scratch, user):
        """The command line's extraction directory of `user`: c:\\temp\\zenmar.tmp\\~USER under
        Windows (wine hides HOME from Windows programs), $HOME/.zenmar.tmp/~USER on Linux."""
        if self.windows:
            return os.path.join(self.prefix, "drive_c", "temp", "zenmar.tmp", "~" + user)
        return os.path.join(scratch, "home", ".zenmar.tmp", "~" + user)

    def clear_extraction_dir(self, scratch, user):
        shutil.rmtree(self.extraction_dir(scratch, user), ignore_errors=True)

    def path_text(self, path):
        """An absolute path as this build is given it: a drive letter and backslashes for
        Windows (wine's Z: is the Unix root)."""
        return "Z:" + path.replace("/", "\\") if self.windows else path


# ---------------------------------------------------------------------------------------------
# Masks. Each names what it hides; everything else must be the same byte for byte.

_DATE24 = rb"(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) " \
          rb"[ \d]\d \d\d:\d\d:\d\d \d{4}"


def mask_date_header(data):
    # The Date: header of a message sent: the clock moves between the two runs. (The reader's
    # output is not masked so: the dates it shows come from the served messages.)
    return re.sub(rb"(?mi)^(Date: ).*?(\r?)$", rb"\1<date>\2", data)


def mask_date24(data):
    # The 24-character local date of report lines and page heads.
    return re.sub(_DATE24, b"<date24>", data)


def mask_message_ids(data):
    # Message-ID: <time.random@domain>: the time and the random part are new for every message;
    # the domain (the sender's) must be the same.
    return re.sub(rb"(?i)(Message-ID: <)[^@>]*@", rb"\1<id>@", data)


def mask_boundaries(data):
    # Multipart boundaries are random; each one found is replaced everywhere by its number in
    # order of appearance, so that a part in the wrong place still shows.
    found = []
    for match in re.finditer(rb'boundary="?([^";\r\n]+)"?', data):
        if match.group(1) not in found:
            found.append(match.group(1))
    for index, boundary in enumerate(found):
        data = data.replace(boundary, b"<boundary%d>" % (index + 1))
    return data


def mask_content_length(data):
    # The multipart body's Content-Length counts its boundaries, whose length changes from one
    # message to the next (the time is in them); each side's length is checked against the body
    # it sent instead (scenarios.py).
    return re.sub(rb"(?mi)^(Content-Length: )\d+", rb"\1<length>", data)


def mask_sent_count(data):
    # The report line's byte count is the body's length, boundaries and all (see above); each
    # side's count is checked against its Content-Length instead.
    return re.sub(rb"(?m)^Sent \d+ bytes", b"Sent <n> bytes", data)


def mask_greeting_host(data):
    # HELO/EHLO name the local host as the system gives it: wine may spell it otherwise.
    return re.sub(rb"(?m)^(HELO|EHLO) [^\r\n]*", rb"\1 <host>", data)


def mask_session(data):
    # A web login opens a session: its identifier and its anti-forgery token are random.
    data = re.sub(rb"zenmar_session=[^;\s]*", b"zenmar_session=<session>", data)
    return re.sub(rb'(name=zenmar_token value=")[^"]*', rb"\1<token>", data)


_WIRE_MASKS = (mask_date_header, mask_date24, mask_message_ids, mask_content_length,
               mask_boundaries, mask_greeting_host)
_OUTPUT_MASKS = (mask_date24, mask_sent_count, mask_session)


def masked(name, data):
    """`data` of the artefact `name` with what must differ hidden: the masks of the wire for
    what a server received, those of the output for standard output and error, none for the files
    written."""
    masks = _WIRE_MASKS if "wire" in name else _OUTPUT_MASKS if "std" in name else ()
    for mask in masks:
        data = mask(data)
    return data


def _shown(line):
    return "<end>" if line is None else repr(line)[2:-1]


def differences(a, b, most=4):
    """The first `most` lines where a and b differ (the first with the line before it), bytes
    shown escaped, and how many more differ."""
    left, right = a.split(b"\n"), b.split(b"\n")
    shown, count = [], 0
    for index in range(max(len(left), len(right))):
        x = left[index] if index < len(left) else None
        y = right[index] if index < len(right) else None
        if x == y:
            continue
        count += 1
        if count > most:
            continue
        if not shown and index > 0:
            shown.append(f"   {_shown(left[index - 1])}")
        shown.append(f"line {index + 1}:")
        shown.append(f" - {_shown(x)}")
        shown.append(f" + {_shown(y)}")
    if count > most:
        shown.append(f"({count - most} more lines differ)")
    return "\n".join(shown)
