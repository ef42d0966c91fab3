"""The Java test of the JNI bridge, run by the JVM under kerbitsim: once with no board, once
with one board and the packet trace, which must hold exactly the exchanges the test made."""

import difflib
import itertools
import os
import re
import tempfile
import unittest

import harness

KERBITSIM = harness.binary("KERBITSIM")
JAVA = harness.binary("JAVA")
JUNIT_CONSOLE = harness.binary("JUNIT_CONSOLE")
CLASS_PATH = os.environ["KERBIT_JAVA_CLASS_PATH"]
LIBRARY_DIR = os.environ["KERBIT_JNI_LIBRARY_DIR"]
HEADER = harness.binary("KERBIT_HEADER")

# "TIME NODE DIR LENGTH HEX [NOTE]": packets (>) and answers (<); board events (!) are left out.
TRACE_LINE = re.compile(r"^\d+ (\d+ [<>] .*)$")


def bytes_lines(trace_text):
    return [m.group(1) for m in map(TRACE_LINE.match, trace_text.splitlines()) if m]


def line_matches(expected, actual):
    """Equal, where each "??" of the expected line stands for any one byte in hex."""
    pattern = "".join("[0-9a-f]{2}" if part == "??" else re.escape(part)
                      for part in re.split(r"(\?\?)", expected))
    return re.fullmatch(pattern, actual) is not None


class JavaDriverTest(harness.BinaryTestCase):
    def run_junit(self, sim_options, tag, properties=()):
        java = [JAVA, f"-Djava.library.path={LIBRARY_DIR}", f"-Dkerbit.header={HEADER}",
                *properties, "-jar", JUNIT_CONSOLE, "--disable-banner", "--disable-ansi-colors",
                "--fail-if-no-tests",
                "--details=tree", "-cp", CLASS_PATH, "--select-class", "kerbit.DriverTest",
                "--select-class", "kerbit.StatusConstantsTest",
                "--include-tag", tag]
        result = harness.run(KERBITSIM, [*sim_options, "--", *java], timeout=300)
        if result.status != 0:
            self.fail(f"{result.describe()}\nstatus {result.status}\n"
                      + result.stdout.decode(errors="replace")
                      + result.stderr.decode(errors="replace"))
        return result

    def test_without_board(self):
        self.run_junit(["--boards", "0"], "noBoard")

    def test_with_one_board_and_its_trace(self):
        with tempfile.TemporaryDirectory() as folder:
            trace = os.path.join(folder, "trace.txt")
            expected_path = os.path.join(folder, "expected.txt")
            self.run_junit(["--boards", "1", "--trace", trace], "board",
                           [f"-Dkerbit.expectedTrace={expected_path}"])
            with open(expected_path, encoding="ascii") as file:
                expected = file.read().splitlines()
            with open(trace, encoding="ascii") as file:
                actual = bytes_lines(file.read())
        self.assertTrue(expected, "the Java test recorded no exchange")
        same = len(expected) == len(actual) and all(map(line_matches, expected, actual))
        if not same:
            # Lines that match through their "??" are shown as the trace has them.
            shown = [a if a is not None and line_matches(e, a) else e
                     for e, a in itertools.zip_longest(expected, actual)][:len(expected)]
            self.fail("the trace differs from the exchanges the Java test made:\n" + "".join(
                difflib.unified_diff([line + "\n" for line in shown],
                                     [line + "\n" for line in actual],
                                     fromfile="expected", tofile="trace")))


if __name__ == "__main__":
    unittest.main()
