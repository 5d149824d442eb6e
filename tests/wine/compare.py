"""Runs each scenario with the Linux build and with zenmar.exe under wine against the same fake
servers, and compares what they put on the wire and the files they wrote.

    python3 compare.py --linux PATH (--exe PATH --wine PATH --prefix DIR | --linux-twice)
                       [--keep] [scenario ...]

--linux-twice puts the Linux build on both sides (to work on the scenarios without zenmar.exe).
Prints one line per scenario, the differences of a failed one, and "P passed, F failed" last.
"""

import argparse
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fake_servers import NntpServer, Pop3Server, SmtpServer  # noqa: E402
from scenarios import SCENARIOS, mailbox_messages  # noqa: E402
from sides import Side, differences, masked  # noqa: E402


def compare(name, first, second):
    """The differences between two sides' artefacts, after masking, as lines of text."""
    (left_side, left), (right_side, right) = first, second
    found = []
    for key in list(left) + [k for k in right if k not in left]:
        if key not in left or key not in right:
            present = left_side if key in left else right_side
            found.append(f"{name}: {key}: only the {present} build has it")
            continue
        a, b = masked(key, left[key]), masked(key, right[key])
        if a != b:
            found.append(f"{name}: {key} differs ({left_side} -, {right_side} +)\n"
                         + differences(a, b))
    return found


def start_servers(stack):
    servers = {"smtp": SmtpServer(), "nntp": NntpServer(), "pop3": Pop3Server(mailbox_messages())}
    try:
        # The web face asks for the service "pop3" of the host: the standard port.
        servers["pop3-110"] = Pop3Server(mailbox_messages(), port=110)
    except OSError as error:
        print(f"wine: port 110 of 127.0.0.1 cannot be had ({error.strerror})")
    for server in servers.values():
        stack.append(server.__enter__())
    return servers


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--wine", default="/usr/lib/wine/wine64")
    parser.add_argument("--prefix")
    parser.add_argument("--linux-twice", action="store_true")
    parser.add_argument("--keep", action="store_true", help="keep the scratch directories")
    parser.add_argument("scenarios", nargs="*")
    options = parser.parse_args()

    # The runs start in scratch directories: the programs are named by absolute paths.
    linux = Side("linux", [os.path.abspath(options.linux)])
    if options.linux_twice:
        other = Side("linux (again)", linux.command)
    else:
        other = Side("windows", [options.wine, os.path.abspath(options.exe)], windows=True, prefix=options.prefix)
    chosen = options.scenarios or list(SCENARIOS)
    unknown = [s for s in chosen if s not in SCENARIOS]
    if unknown:
        print(f"wine: no scenario {', '.join(unknown)} (there are {', '.join(SCENARIOS)})")
        print("0 passed, 1 failed")
        return 1

    stack = []
    servers = start_servers(stack)
    passed = failed = 0
    try:
        for name in chosen:
            started = time.monotonic()
            seen, problems = [], []
            for side in (linux, other):
                scratch = tempfile.mkdtemp(prefix=f"zenmar-wine-{name}-")
                try:
                    artefacts, side_problems = SCENARIOS[name](side, scratch, servers)
                except Exception as error:  # a scenario that breaks is a failure, not a stop
                    artefacts, side_problems = {}, [f"the scenario broke: {error!r}"]
                finally:
                    if options.keep:
                        print(f"wine: {name} ({side.name}) kept in {scratch}")
                    else:
                        shutil.rmtree(scratch, ignore_errors=True)
                seen.append((side.name, artefacts))
                problems += [f"{name} ({side.name}): {p}" for p in side_problems]
            problems += compare(name, *seen)
            took = time.monotonic() - started
            if problems:
                failed += 1
                print(f"FAIL {name} ({took:.1f}s)")
                for problem in problems:
                    print("  " + problem.replace("\n", "\n  "))
            else:
                passed += 1
                print(f"ok   {name} ({took:.1f}s)")
    finally:
        for server in stack:
            server.__exit__(None, None, None)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
