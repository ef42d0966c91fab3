"""Runs the real kerbittest.exe under wine with no board present and compares what it prints.

Usage: smoke.py [--stdout FILE] [--stderr FILE] --status N -- COMMAND...
A stream without a file must stay empty. The program's CR LF line ends count as LF.
"""

import argparse
import subprocess
import sys


def expected(path):
    if path is None:
        return b""
    with open(path, "rb") as file:
        return file.read()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--stdout")
    parser.add_argument("--stderr")
    parser.add_argument("--status", type=int, required=True)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command

    result = subprocess.run(command, capture_output=True, timeout=120)
    failures = []
    if result.returncode != args.status:
        failures.append(f"exit status {result.returncode}, expected {args.status}")
    for stream, got, path in (("output", result.stdout, args.stdout),
                              ("error", result.stderr, args.stderr)):
        got = got.replace(b"\r\n", b"\n")
        want = expected(path)
        if got != want:
            failures.append(f"standard {stream} differs:\n--- got\n"
                            f"{got.decode(errors='replace')}\n--- expected\n"
                            f"{want.decode(errors='replace')}\n---")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
