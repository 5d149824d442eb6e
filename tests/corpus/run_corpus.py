#!/usr/bin/env python3
"""Real-world messages through the reader, with Python's email package as the reference.

Each message of the corpus (scripts/fetch-corpus.sh) is served by a scripted POP3 server on
127.0.0.1 and read three times, each in a fresh temporary HOME, XDG_RUNTIME_DIR and working
directory:
  extract  -extract: every named part in the extraction tree, byte-exact under its name
  plain    no -extract: no file written
  file     -file:out.txt -extract: every named part in the working directory
In every run the text (standard output, or out.txt) must hold no part header lines, boundary
lines or base64 runs, no bytes of a binary attachment, and every text/plain part; the shown
Subject must be the decoded one.

A stored name is compared on its reduced form (last path component, no drive, dot runs cut to
one, no leading dot), and a number the reader adds before the extension to keep an existing
file ("a-1.pdf", "a(1).pdf", "a_1.pdf", "a 1.pdf", "a.1.pdf") is accepted. Parts sent without
base64 are compared with CRLF read as LF; a message/rfc822 part also without its trailing line
ends (Python writes the inner message anew).

    run_corpus.py [-v] [--show] [-j JOBS] [--zenmar PATH] [--corpus DIR] [MESSAGE ...]

MESSAGE is SET/FILE (python-email/msg_07.txt), a file name or a part of one; without any,
every message runs. ZENMAR=path picks the binary (default build/zenmar); --show prints what
the reader showed (or saved to out.txt) in each run of a failing message. One line per failing
message, the figures, then "P passed, F failed"; exit status 1 when a message fails that
tests/corpus/known_broken.txt does not list.
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checks  # noqa: E402
import reference  # noqa: E402
from pop3_server import Pop3Server  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
USER = "corpus"
MODES = ("extract", "plain", "file")


def default_corpus():
    return os.environ.get("ZENMAR_CORPUS_DIR") or os.path.join(
        os.environ.get("HOME", "/root"), ".cache", "zenmar-corpus")


def find_messages(corpus, wanted):
    found = []
    for set_name in sorted(os.listdir(corpus)):
        folder = os.path.join(corpus, set_name)
        if os.path.isdir(folder):
            found += [f"{set_name}/{name}" for name in sorted(os.listdir(folder))
                      if not name.startswith(".")]
    if wanted:
        found = [m for m in found if any(w == m or w in m for w in wanted)]
    return found


def read_known_broken(path):
    known = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    name, _, reason = line.partition(" ")
                    known[name] = reason.strip()
    return known


def _files_under(folder, leave_out=()):
    files = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            if path in leave_out or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def run_reader(zenmar, port, mode):
    """One run of the reader in fresh directories: (exit code, text, written files)."""
    with tempfile.TemporaryDirectory(prefix="zenmar-corpus.") as scratch:
        home, runtime, work = (os.path.join(scratch, d) for d in ("home", "run", "work"))
        for folder in (home, runtime, work):
            os.mkdir(folder, 0o700)
        env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=runtime,
                   ZENMAR_PATH=os.path.join(scratch, "data"))
        args = [zenmar, "-host:127.0.0.1", f"-port:{port}", f"-user:{USER}", "-pass:secret",
                "-timeout:20"]
        args += {"extract": ["-extract"], "plain": [], "file": ["-file:out.txt", "-extract"]}[mode]
        try:
            proc = subprocess.run(args, cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=90)
            code, output = proc.returncode, proc.stdout
        except subprocess.TimeoutExpired as expired:
            code, output = "timeout", expired.stdout or b""
        tree = _files_under(home) | _files_under(runtime)
        if mode != "file":
            return code, output, tree
        out_path = os.path.join(work, "out.txt")
        text = b""
        if os.path.exists(out_path):
            with open(out_path, "rb") as f:
                text = f.read()
        return code, text, _files_under(work, leave_out={out_path}) | tree


def check_run(reading, mode, code, text, files):
    """The problems of one run, each as (check, detail)."""
    problems = []
    if code != 0:
        last = text.decode("utf-8", "replace").strip().splitlines()[-1:] or [""]
        problems.append(("exit", f"exit code {code} ({checks._clip(last[0])})"))
    if mode == "plain":
        problems += [("files", f"file {name!r} written") for name in files]
    else:
        problems += [("part", p) for p in checks.check_parts(reading, files)]
    problems += [("mime-source", p) for p in checks.check_mime_source(reading, text)]
    problems += [("binary", p) for p in checks.check_binary(reading, text, mode == "file")]
    problems += [("text", p) for p in checks.check_texts(reading, text, mode == "file")]
    if mode != "file":
        problems += [("subject", p) for p in checks.check_subject(reading, text)]
    return problems


def run_message(zenmar, corpus, message):
    """Result of one message: its reading, and per mode the problems, the number of right parts
    and the text."""
    path = os.path.join(corpus, message)
    reading = reference.read_file(path)
    with open(path, "rb") as f:
        server = Pop3Server(f.read())
    problems, right, texts = {}, {}, {}
    try:
        for mode in MODES:
            code, text, files = run_reader(zenmar, server.port, mode)
            problems[mode] = check_run(reading, mode, code, text, files)
            texts[mode] = text
            # Each part problem stands for one part.
            wrong = sum(1 for check, _ in problems[mode] if check == "part")
            right[mode] = len(reading.parts) - wrong
    finally:
        server.close()
    return reading, problems, right, texts


def _report_line(message, problems, verbose):
    details = []
    for mode in MODES:
        for check, detail in problems[mode]:
            details.append(f"{mode}:{check} {detail}")
    if not verbose and len(details) > 4:
        details = details[:4] + [f"... {len(details) - 4} more (-v)"]
    return f"FAIL {message}: " + "; ".join(details)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("messages", nargs="*")
    parser.add_argument("-v", "--verbose", action="store_true", help="every difference")
    parser.add_argument("--show", action="store_true", help="the reader's text of a failure")
    parser.add_argument("-j", "--jobs", type=int, default=2)
    parser.add_argument("--zenmar", default=os.environ.get("ZENMAR") or
                        os.path.join(ROOT, "build", "zenmar"))
    parser.add_argument("--corpus", default=default_corpus())
    options = parser.parse_args()

    print("== real-world corpus")
    zenmar = os.path.abspath(options.zenmar)
    if not os.access(zenmar, os.X_OK) or not os.path.isdir(options.corpus):
        print(f"corpus: {zenmar} is not built" if not os.access(zenmar, os.X_OK) else
              f"corpus: no corpus in {options.corpus} (bash scripts/fetch-corpus.sh)")
        print("0 passed, 1 failed")
        return 1
    messages = find_messages(options.corpus, options.messages)
    known = read_known_broken(os.path.join(os.path.dirname(__file__), "known_broken.txt"))

    with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
        results = list(pool.map(lambda m: run_message(zenmar, options.corpus, m), messages))

    passed = failed = accepted = parts = 0
    right = collections.Counter()
    failing_checks = collections.Counter()
    for message, (reading, problems, message_right, texts) in zip(messages, results):
        parts += len(reading.parts)
        right.update(message_right)
        failing = any(problems[mode] for mode in MODES)
        for key in {f"{mode}:{c}" for mode in MODES for c, _ in problems[mode]}:
            failing_checks[key] += 1
        if not failing:
            passed += 1
            if message in known:
                print(f"PASS {message}: listed in known_broken.txt but passes")
        elif message in known:
            accepted += 1
            if options.verbose:
                print(_report_line(message, problems, True) + f" [known broken: {known[message]}]")
        else:
            failed += 1
            print(_report_line(message, problems, options.verbose))
        if failing and options.show:
            for mode in MODES:
                print(f"---- {message} {mode}:")
                print(texts[mode].decode("utf-8", "replace").rstrip("\n"))

    print(f"corpus: {len(messages)} messages, {parts} named parts; parts right: " +
          ", ".join(f"{mode} {right[mode]}" for mode in MODES if mode != "plain"))
    if failing_checks:
        print("corpus: messages failing each check: " +
              ", ".join(f"{key} {n}" for key, n in failing_checks.most_common()))
    if accepted:
        print(f"corpus: {accepted} failing messages accepted as known broken")
    print(f"{passed + accepted} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
