"""Shared pieces of the kerbittest command-line tests."""

import os
import tempfile

import harness

PROGRAM_NAME = "kerbittest"
FAILED = -1  # the status of every command-line error

USAGE = harness.golden(__file__, "usage.txt")


def kerbittest() -> str:
    return harness.binary("KERBITTEST")


def run(args, **options) -> harness.Result:
    """Runs kerbittest under a fixed program name, so its usage text is the same everywhere."""
    return harness.run(kerbittest(), args, argv0=PROGRAM_NAME, **options)


def usage_text() -> bytes:
    text = USAGE.read()
    if text is None:
        raise RuntimeError(f"{USAGE.path} is missing")
    return text


class CliTestCase(harness.BinaryTestCase):
    """Runs every case in a fresh, empty working folder."""

    def setUp(self):
        self._folder = tempfile.TemporaryDirectory(prefix="kerbit-cli-")
        self.folder = self._folder.name
        self.addCleanup(self._folder.cleanup)

    def path(self, name: str) -> str:
        return os.path.join(self.folder, name)

    def run_tool(self, args) -> harness.Result:
        return run(args, cwd=self.folder)

    def run_table(self, cases):
        self.runCases(kerbittest(), cases, argv0=PROGRAM_NAME, cwd=self.folder)
