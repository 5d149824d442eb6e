"""The comparisons of one reader run with Python's reading of the same message. Each check
returns a list of problems (short strings); an empty list is a pass."""
import re

# Header lines of a part, which belong to the MIME structure and never to the text shown.
_PART_HEADER = re.compile(r"^\s*(content-type|content-transfer-encoding|content-disposition)\s*:",
                          re.IGNORECASE)
# A line of base64 as mail writers fold it (76 characters, 40 at least to leave words alone).
_BASE64_LINE = re.compile(r"^[A-Za-z0-9+/]{40,}={0,2}$")
_NUMBERED = r"(?:[-_ .~]?\(?\d+\)?)"
_SUBJECT_LINE = re.compile(r"^(?:\d+\. )?Subject: ?(.*)$")


def reduce_name(name):
    """The name a part may be stored under in one directory: its last path component, without a
    drive, dot runs cut to one dot, no leading dot; "attachment" when nothing is left."""
    name = re.split(r"[/\\]", name)[-1]
    name = re.sub(r"^[A-Za-z]:", "", name)
    name = re.sub(r"\.{2,}", ".", name).lstrip(".")
    return name or "attachment"


def name_matches(stored, wanted):
    """Whether `stored` is the reduced name `wanted`, or that name with a number added before
    its extension (how the reader keeps an existing file): "a.pdf" matches "a.pdf", "a-1.pdf",
    "a(2).pdf", "a_3.pdf", "a 4.pdf" and "a.5.pdf"."""
    stored = reduce_name(stored)
    if stored == wanted:
        return True
    stem, dot, extension = wanted.rpartition(".")
    if not dot or not stem:
        stem, extension = wanted, ""
    else:
        extension = "." + extension
    pattern = re.escape(stem) + _NUMBERED + re.escape(extension)
    return re.fullmatch(pattern, stored) is not None


def _comparable(part, data):
    if part.line_ends_exact:
        return data
    data = data.replace(b"\r\n", b"\n")
    return data.rstrip(b"\n") if part.content_type == "message/rfc822" else data


def _difference(got, wanted):
    same = min(len(got), len(wanted))
    at = next((i for i, (a, b) in enumerate(zip(got, wanted)) if a != b), same)
    return f"{len(got)} bytes, want {len(wanted)}, first difference at {at}"


def check_parts(reading, files):
    """Every named part of `reading` in `files` (stored name -> bytes), under its reduced name
    (possibly numbered) with the same bytes; each file stands for one part at most."""
    problems = []
    unused = dict(files)
    for part in reading.parts:
        wanted = reduce_name(part.name)
        want = _comparable(part, part.data)
        same_name = [name for name in unused if name_matches(name, wanted)]
        exact = [name for name in same_name if _comparable(part, unused[name]) == want]
        if exact:
            del unused[exact[0]]
            continue
        elsewhere = [name for name in unused if _comparable(part, unused[name]) == want]
        if elsewhere:
            problems.append(f"part {wanted!r} saved as {elsewhere[0]!r}")
            del unused[elsewhere[0]]
        elif same_name:
            got = _comparable(part, unused.pop(same_name[0]))
            problems.append(f"part {wanted!r} differs: {_difference(got, want)}")
        else:
            problems.append(f"part {wanted!r} missing")
    return problems


def _allowed_lines(reading):
    """Lines that the message's own texts hold, which the output may show whatever they look
    like."""
    allowed = set()
    for text in reading.texts + reading.other_texts:
        allowed.update(line.strip() for line in text.splitlines())
    return allowed


def check_mime_source(reading, output):
    """No header line of a part, no boundary line and no run of base64 lines in `output`
    (bytes), unless the message's texts hold that line themselves."""
    allowed = _allowed_lines(reading)
    boundaries = {f"--{b}" for b in reading.boundaries} | {f"--{b}--" for b in reading.boundaries}
    headers, boundary_lines, base64_lines, run = [], [], 0, 0
    for line in output.decode("utf-8", "replace").splitlines():
        line = line.strip()
        if line in allowed:
            run = 0
            continue
        if _PART_HEADER.match(line):
            headers.append(line)
        if line in boundaries:
            boundary_lines.append(line)
        run = run + 1 if _BASE64_LINE.match(line) else 0
        if run >= 2:
            base64_lines += 1 + (run == 2)
    problems = []
    if headers:
        problems.append(f"{len(headers)} part header lines ({_clip(headers[0])})")
    if boundary_lines:
        problems.append(f"{len(boundary_lines)} boundary lines ({_clip(boundary_lines[0])})")
    if base64_lines:
        problems.append(f"{base64_lines} base64 lines")
    return problems


def _is_binary(part):
    if part.content_type.startswith("text/") or part.content_type == "message/rfc822":
        return False
    try:
        part.data.decode("utf-8")
    except UnicodeDecodeError:
        return True
    return any(byte < 9 or 13 < byte < 32 for byte in part.data)


def _samples(data, count=4, width=12):
    """A few slices of `data` that hold bytes no text has (controls or 8-bit bytes)."""
    step = max(1, len(data) // count)
    for start in range(0, max(1, len(data) - width), step):
        piece = data[start:start + width]
        if len(piece) == width and any(byte < 9 or byte > 126 for byte in piece):
            yield piece


def check_binary(reading, output, nul_allowed=False):
    """No bytes of a binary named part in `output`, and (for text shown to a person) no 0 byte
    at all."""
    problems = []
    if not nul_allowed and b"\0" in output:
        problems.append("0 bytes in the text")
    for part in reading.parts:
        if _is_binary(part) and any(piece in output for piece in _samples(part.data)):
            problems.append(f"bytes of {reduce_name(part.name)!r} in the text")
    return problems


def _lines(text):
    return [line.strip() for line in text.splitlines() if line.strip()]


def check_texts(reading, output, raw_allowed=False):
    """Each unnamed text/plain part of the message is in `output`: its first and last three
    lines (all of them when it has fewer than seven) appear as lines of the output, in UTF-8
    (with `raw_allowed` also as the part's undecoded bytes). Of the texts of one
    multipart/alternative, one is enough: a reader shows one alternative."""
    shown = set(_lines(output.decode("utf-8", "surrogateescape")))
    if raw_allowed:
        shown |= set(_lines(output.decode("latin-1")))
    problems = []
    group_found = {}
    group_problem = {}
    for index, (text, data, group) in enumerate(
            zip(reading.texts, reading.text_bytes, reading.text_groups), 1):
        # A line Python could not decode (no charset, or a wrong one) has no one right form.
        lines = [line for line in _lines(text) if "\ufffd" not in line]
        wanted = lines if len(lines) < 7 else lines[:3] + lines[-3:]
        found = False
        if raw_allowed:
            raw = _lines(data.decode("latin-1"))
            wanted_raw = raw if len(raw) < 7 else raw[:3] + raw[-3:]
            found = all(line in shown for line in wanted_raw)
        missing = [] if found else [line for line in wanted if line not in shown]
        problem = f"text part {index} lacks {_clip(missing[0])!r}" if missing else None
        if group is None:
            if problem:
                problems.append(problem)
            continue
        group_found[group] = group_found.get(group, False) or problem is None
        group_problem.setdefault(group, problem)
    problems += [group_problem[group] for group, found in group_found.items() if not found]
    return problems


def _squeeze(text):
    return " ".join(text.split())


def check_subject(reading, output):
    """The first Subject line of the output shows Python's decoded subject."""
    if reading.subject is None:
        return []
    for line in output.decode("utf-8", "replace").splitlines():
        found = _SUBJECT_LINE.match(line)
        if found:
            if _squeeze(found.group(1)) == _squeeze(reading.subject):
                return []
            return [f"subject {_clip(found.group(1))!r}, want {_clip(reading.subject)!r}"]
    return ["no Subject line"]


def _clip(text, width=50):
    return text if len(text) <= width else text[:width - 3] + "..."
