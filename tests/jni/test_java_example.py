"""The jar's example, kerbit.Example, as a new user runs it: `java -jar kerbit.jar` and
`java -cp kerbit.jar kerbit.Example`, on a virtual board, without one, and misused."""

import os
import unittest

import harness

KERBITSIM = harness.binary("KERBITSIM")
JAVA = harness.binary("JAVA")
JAR = harness.binary("KERBIT_JAR")

TABLE = ("A B  reference A/gnd\n"
         "0 0  1         1\n"
         "0 1  1         1\n"
         "1 0  1         1\n"
         "1 1  0         1 *\n")


def heading(device):
    return f"NA2 (circuit 11, NAND(A, B)) on {device}, by voltage\n"


# (title, kerbitsim options, the JVM's arguments, status, standard output, standard error)
CASES = [
    ("the jar's main class", ["--boards", "1"], ["-jar", JAR], 0, heading("Kerbit0") + TABLE,
     ""),
    ("the class by name", ["--boards", "1"], ["-cp", JAR, "kerbit.Example"], 0,
     heading("Kerbit0") + TABLE, ""),
    ("a logical name of one's own", ["--boards", "1"], ["-jar", JAR, "Lab3"], 0,
     heading("Lab3") + TABLE, ""),
    ("no board", ["--boards", "0"], ["-jar", JAR], 1, "",
     "kerbit.Example: Kerbit0: jKerbitOpen failed: KERBIT_OPEN_FAILED, no such board, or busy "
     "(17)\n"),
    ("an unknown option", ["--boards", "1"], ["-jar", JAR, "-x"], 2, "",
     "kerbit.Example: unknown option -x\nTry 'java -jar kerbit.jar --help' for more "
     "information.\n"),
    ("two devices", ["--boards", "1"], ["-jar", JAR, "Kerbit0", "Kerbit1"], 2, "",
     "kerbit.Example: one DEVICE at most\nTry 'java -jar kerbit.jar --help' for more "
     "information.\n"),
]


class JavaExampleTest(harness.BinaryTestCase):
    def test_cases(self):
        for title, sim_options, java, status, stdout, stderr in CASES:
            with self.subTest(title):
                result = harness.run(KERBITSIM, [*sim_options, "--", JAVA, *java], timeout=120)
                self.assertResult(result, stdout=stdout, stderr=stderr, status=status)

    def test_help_and_version(self):
        shown = harness.run(JAVA, ["-jar", JAR, "--help"], timeout=60)
        self.assertEqual(shown.status, 0, shown.describe())
        text = shown.stdout.decode()
        self.assertTrue(text.startswith("Usage: java -jar kerbit.jar [DEVICE]\n"), text)
        self.assertIn("kerbitsim -- java -jar /usr/share/java/kerbit.jar", text)
        self.assertTrue(all(len(line) < 80 for line in text.splitlines()))
        version = harness.run(JAVA, ["-jar", JAR, "--version"], timeout=60)
        self.assertRegex(version.stdout.decode(), r"^kerbit\.Example \d+\.\d+\.\d+\n$")


if __name__ == "__main__":
    unittest.main()
