#!/usr/bin/env python3
"""What Python's email package reads in one message file: the decoded Subject, every named part
(name, decoded bytes) and the text of the text/plain parts. The corpus runner compares the
reader's output with it.

    python3 tests/corpus/reference.py MESSAGE_FILE     prints the reading as JSON
"""
import email
import email.policy
import json
import sys
from dataclasses import dataclass, field


@dataclass
class NamedPart:
    name: str            # get_filename(), decoded
    data: bytes          # the decoded bytes (a message/rfc822 part: the inner message)
    content_type: str
    encoding: str        # Content-Transfer-Encoding, lower case ("" when absent)

    @property
    def line_ends_exact(self):
        """Whether the bytes are exact whatever the line ends: base64 carries them itself; the
        lines of any other encoding end as the receiving system writes them."""
        return self.encoding == "base64"


@dataclass
class Reading:
    subject: str | None = None
    parts: list = field(default_factory=list)        # NamedPart
    texts: list = field(default_factory=list)        # decoded text of unnamed text/plain parts
    other_texts: list = field(default_factory=list)  # of the other unnamed text/* parts
    text_bytes: list = field(default_factory=list)   # the same before charset decoding
    text_groups: list = field(default_factory=list)  # per text: its multipart/alternative or None
    group_count: int = 0
    boundaries: list = field(default_factory=list)   # of every multipart
    errors: list = field(default_factory=list)       # what Python noted as defects


def _subject(message):
    try:
        value = message["subject"]
    except Exception as error:  # a header Python itself cannot parse
        return f"<unreadable: {error}>"
    return None if value is None else str(value)


def _inner_message_bytes(part):
    inner = part.get_payload(0) if part.is_multipart() else part.get_payload(decode=True)
    if isinstance(inner, email.message.Message):
        return inner.as_bytes(policy=email.policy.compat32)
    return inner or b""


def _filename(part):
    try:
        return part.get_filename()
    except Exception:
        return None


def _text(part):
    data = part.get_payload(decode=True) or b""
    try:
        text = part.get_content()
    except (LookupError, UnicodeError, KeyError):
        text = data.decode("utf-8", "replace")
    return text, data


def _walk(part, reading, named_ancestor=False, group=None):
    """Every part in order; the parts inside a named message/rfc822 part belong to that
    attachment and are not listed on their own. The texts inside one multipart/alternative form
    a group: a reader shows one of them."""
    content_type = part.get_content_type()
    if content_type == "multipart/alternative" and group is None:
        group = reading.group_count
        reading.group_count += 1
    name = None if named_ancestor else _filename(part)
    if part.is_multipart() and content_type.startswith("multipart/"):
        boundary = part.get_boundary()
        if boundary:
            reading.boundaries.append(boundary)
    if name:
        if content_type == "message/rfc822":
            data = _inner_message_bytes(part)
        else:
            data = part.get_payload(decode=True) or b""
        encoding = str(part.get("content-transfer-encoding", "")).strip().lower()
        reading.parts.append(NamedPart(name, data, content_type, encoding))
        named_ancestor = True
    elif not named_ancestor and content_type == "text/plain" and not part.is_multipart():
        text, data = _text(part)
        reading.texts.append(text)
        reading.text_bytes.append(data)
        reading.text_groups.append(group)
    elif not named_ancestor and content_type.startswith("text/"):
        reading.other_texts.append(_text(part)[0])
    if part.is_multipart():
        for child in part.get_payload():
            if isinstance(child, email.message.Message):
                _walk(child, reading, named_ancestor, group)


def read_file(path):
    with open(path, "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    reading = Reading(subject=_subject(message))
    _walk(message, reading)
    reading.errors = [type(defect).__name__ for part in message.walk() for defect in part.defects]
    return reading


def _as_json(reading):
    return {
        "subject": reading.subject,
        "parts": [{"name": p.name, "type": p.content_type, "encoding": p.encoding,
                   "size": len(p.data), "start": p.data[:40].decode("latin-1")}
                  for p in reading.parts],
        "texts": reading.texts,
        "boundaries": reading.boundaries,
        "defects": reading.errors,
    }


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    json.dump(_as_json(read_file(sys.argv[1])), sys.stdout, indent=2, ensure_ascii=False)
    print()
