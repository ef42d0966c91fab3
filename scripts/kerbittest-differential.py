#!/usr/bin/env python3
"""Runs two kerbittest binaries over the same command lines and reports every difference.

Usage: kerbittest-differential.py [--kerbitsim PATH] [--corpus DIR] [--keep] BEFORE AFTER

Each case runs in a fresh folder that holds copies of the example TST files, under kerbitsim
with the case's boards, first with BEFORE and then, in the same folder afresh, with AFTER.
The two transcripts (exit status, standard output, standard error, and every file of the
folder afterwards with its contents) must be equal byte for byte.

The cases are the command-line fuzz corpus (read as the fuzz target reads it: byte 0 picks
0, 1 or 2 boards, the rest split at NUL bytes is the argument vector, '/' taken as '_') and the
command lines of the end-to-end tests: listings, usage errors, number edges, the three modes
with -bicm, -quiet and -tst, the AG model, device selection and injected device faults.

Exit status 0 when every case is identical, 1 when any differs, 2 on bad usage.
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "examples"


class Case:
    def __init__(self, title, arguments, boards=1, sim_options=()):
        self.title = title
        self.arguments = list(arguments)
        self.boards = boards
        self.sim_options = list(sim_options)


def corpus_cases(corpus):
    cases = []
    for path in sorted(pathlib.Path(corpus).iterdir()):
        data = path.read_bytes()
        if not data:
            continue
        boards = data[0] % 3
        rest = data[1:].replace(b"/", b"_")
        arguments = [os.fsdecode(part) for part in rest.split(b"\0")] if rest else []
        # An argument vector cannot carry an empty string's NUL, but it can carry "".
        cases.append(Case("corpus " + path.name, arguments, boards))
    return cases


def command_line_cases():
    """The end-to-end tests' command lines and the branches of option handling."""
    plain = [
        [], ["-list"], ["-list", "-circuit", "0"], ["-list", "-circuit", "0", "-saf_defects"],
        ["-list", "-circuit", "11", "-all_defects"], ["-list", "-circuit", "17"],
        ["-list", "-circuit", "18"], ["-list", "-circuit", "-1"], ["-list", "-devlist"],
        ["-devlist"], ["-devlist", "-quiet"], ["-quiet", "-list"], ["-list", "-quiet", "x"],
        ["-circuit"], ["-circuit", "3"], ["-circuit", "3", "-all_defects"], ["na2.tst"],
        ["-circuit", "abc", "na2.tst"], ["-circuit", "4294967295", "na2.tst"],
        ["-circuit", "4294967307", "na2.tst"], ["-circuit", "-4294967285", "na2.tst"],
        ["-circuit", " +11tail", "-all_defects", "na2.tst"], ["-circuit", "99", "na2.tst"],
        ["-single_defect", "abc", "-circuit", "11", "na2.tst"],
        ["-single_defect", "-1", "-circuit", "11", "na2.tst"],
        ["-single_defect", "99", "-circuit", "11", "-table", "na2.tst"],
        ["-quiet", "-single_defect", "x", "-circuit", "11", "na2.tst"],
        ["-all_defects", "-saf_defects", "-circuit", "11", "na2.tst"],
        ["-saf_defects", "-single_defect", "2", "-circuit", "11", "na2.tst"],
        ["na2.tst", "-circuit", "11"], ["-Circuit", "11", "na2.tst"],
        ["-circuit", "11", "-circuit", "12", "-all_defects", "na2.tst"],
        ["-bicm", "-bicm", "-quiet", "-quiet"], ["-tst"], ["-quiet", "-tst"],
        ["-circuit", "11", "-verify", "na2.tst"], ["-circuit", "11", "na2.tst"],
        ["-circuit", "11", "-all_defects", "missing.tst"],
        ["-agm", "m.agm", "-circuit", "3"], ["-agm", "m.agm", "-circuit", "3", "-list"],
        ["-agm", "m.agm", "-circuit", "3", "-list", "-devlist"],
        ["-agm", "m.agm", "-circuit", "16", "-devlist"], ["-agm", "m.agm", "-circuit", "18"],
        ["-agm", "m.agm", "-list"], ["-agm", "no/m.agm", "-circuit", "11", "-list"],
        ["-agm", "m.agm", "-saf_defects", "-circuit", "11", "-all_defects", "na2.tst"],
        ["-agm", "m.agm", "-circuit", "11", "-saf_defects", "na2.tst"],
    ]
    cases = [Case("line " + " ".join(a), a) for a in plain]
    for boards in (0, 2):
        cases.append(Case("devlist, %d boards" % boards, ["-devlist"], boards))
        cases.append(Case("run, %d boards" % boards,
                          ["-circuit", "11", "-all_defects", "na2.tst"], boards))

    runs = []
    for circuit, test_file in (("11", "na2.tst"), ("16", "c17.tst"), ("15", "cb1.tst")):
        for mode in (["-table", "-single_defect", "1"], ["-verify", "-single_defect", "2"],
                     ["-all_defects"], ["-saf_defects"], ["-single_defect", "0"], []):
            for extra in ([], ["-bicm"], ["-quiet"], ["-bicm", "-quiet"], ["-screen"]):
                runs.append(["-circuit", circuit] + mode + extra + [test_file])
    for arguments in runs:
        cases.append(Case("run " + " ".join(arguments), arguments, 1, ["--model", "functional"]))
    for arguments in (["-circuit", "11", "-all_defects", "na2.tst"],
                      ["-circuit", "11", "-table", "-single_defect", "2", "-bicm", "na2.tst"],
                      ["-circuit", "16", "-saf_defects", "c17.tst"]):
        cases.append(Case("netlist " + " ".join(arguments), arguments, 1, ["--model", "netlist"]))

    written = [
        ["-circuit", "11", "-all_defects", "-tst", "out.tst", "na2.tst"],
        ["-circuit", "11", "-table", "-single_defect", "3", "-tst", "out.tst", "na2.tst"],
        ["-circuit", "11", "-all_defects", "-tst", "no/out.tst", "na2.tst"],
        ["-circuit", "11", "-all_defects", "-tst", ".", "na2.tst"],
        ["-agm", "m.agm", "-circuit", "11", "-all_defects", "-tst", "out.tst", "na2.tst"],
        ["-circuit", "14", "-all_defects", "na2.tst"], ["-circuit", "0", "-all_defects", "na2.tst"],
        ["-circuit", "11", "-device", "Kerbit0", "-all_defects", "na2.tst"],
        ["-circuit", "11", "-device", "Kerbit1", "-all_defects", "na2.tst"],
        ["-circuit", "11", "-device", "kerbit0", "-verify", "-single_defect", "1", "na2.tst"],
    ]
    for arguments in written:
        cases.append(Case("file " + " ".join(arguments), arguments, 1, ["--model", "functional"]))
    for fault in (["--short-answer", "1"], ["--fail-write", "6"], ["--unplug-after", "3"]):
        for arguments in (["-circuit", "11", "-all_defects", "na2.tst"],
                          ["-circuit", "11", "-table", "-single_defect", "2", "na2.tst"],
                          ["-circuit", "11", "-verify", "-single_defect", "2", "na2.tst"]):
            cases.append(Case("fault %s: %s" % (" ".join(fault), " ".join(arguments)), arguments,
                              1, ["--model", "functional"] + fault))
    return cases


def snapshot(folder):
    files = {}
    for path in sorted(folder.rglob("*")):
        relative = str(path.relative_to(folder))
        if path.is_symlink():
            files[relative] = ("link", os.readlink(path))
        elif path.is_dir():
            files[relative] = ("folder", oct(path.stat().st_mode & 0o7777))
        else:
            files[relative] = ("file", oct(path.stat().st_mode & 0o7777), path.read_bytes())
    return files


def run_case(binary, case, folder, kerbitsim):
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir()
    for example in EXAMPLES.glob("*.tst"):
        shutil.copy(example, folder / example.name)
    # The program sees itself as "kerbittest", whichever binary it is.
    command = ([kerbitsim, "--boards", str(case.boards)] + case.sim_options +
               ["--", "/bin/bash", "-c", 'exec -a kerbittest "$0" "$@"', binary] + case.arguments)
    try:
        result = subprocess.run(command, cwd=folder, capture_output=True, timeout=120)
        outcome = (result.returncode, result.stdout, result.stderr)
    except subprocess.TimeoutExpired:
        outcome = ("timeout", b"", b"")
    return outcome, snapshot(folder)


def describe_difference(before, after):
    lines = []
    names = ("status", "stdout", "stderr")
    for index, name in enumerate(names):
        if before[0][index] != after[0][index]:
            lines.append("  %s: %r\n   vs %r" % (name, before[0][index][:400] if index else
                                                 before[0][index], after[0][index][:400]
                                                 if index else after[0][index]))
    for name in sorted(set(before[1]) | set(after[1])):
        if before[1].get(name) != after[1].get(name):
            lines.append("  file %s differs" % name)
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("before", help="the kerbittest built before the change")
    parser.add_argument("after", help="the kerbittest built after it")
    parser.add_argument("--kerbitsim", default=str(ROOT / "build/default/sim/kerbitsim"),
                        help="the virtual board (default: %(default)s)")
    parser.add_argument("--corpus", default=str(ROOT / "fuzz/corpus/command_line"),
                        help="the command-line fuzz corpus (default: %(default)s)")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    options = parser.parse_args()
    for path in (options.before, options.after, options.kerbitsim):
        if not os.access(path, os.X_OK):
            print("kerbittest-differential: %s: not an executable" % path, file=sys.stderr)
            return 2
    before_binary = os.path.abspath(options.before)
    after_binary = os.path.abspath(options.after)

    cases = corpus_cases(options.corpus) + command_line_cases()
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="kerbittest-differential."))
    folder = scratch / "case"
    differing = []
    try:
        for number, case in enumerate(cases, 1):
            print("\r[%d/%d] %s" % (number, len(cases), case.title[:60].ljust(60)), end="",
                  file=sys.stderr, flush=True)
            before = run_case(before_binary, case, folder, options.kerbitsim)
            after = run_case(after_binary, case, folder, options.kerbitsim)
            if before != after:
                differing.append((case, describe_difference(before, after)))
    finally:
        if not options.keep:
            shutil.rmtree(scratch, ignore_errors=True)
    print(file=sys.stderr)
    for case, difference in differing:
        print("DIFFERS: %s (boards %d, %s)\n%s" % (case.title, case.boards,
                                                  " ".join(case.sim_options), difference))
    print("%d cases (%d from the corpus), %d identical, %d differing" %
          (len(cases), len(corpus_cases(options.corpus)), len(cases) - len(differing),
           len(differing)))
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
