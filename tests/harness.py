"""End-to-end test helpers for the real binaries of this project.

Tests run a built program as a user would, capture what it prints and how it ends, and
compare that exactly with what is expected, either inline text or a golden file.

Typical use in a ``unittest`` module::

    import unittest
    import harness

    KERBITTEST = harness.binary("KERBITTEST")   # path passed in by CTest

    class ListingTest(harness.BinaryTestCase):
        def test_list(self):
            result = harness.run(KERBITTEST, ["-list"], argv0="kerbittest")
            self.assertResult(result, stdout=harness.golden(__file__, "list.txt"),
                              stderr="", status=0)

Pieces:

``binary(variable)``
    The path of a program under test, read from an environment variable (CTest sets it,
    for example ``KERBITTEST=$<TARGET_FILE:kerbittest>``). Raises a clear error when the
    variable is missing or names no file.

``run(program, args, *, argv0=None, cwd=None, env=None, extra_env=None, stdin=None,
preexec_fn=None, timeout=30)``
    Runs the program and returns a ``Result`` with ``stdout`` and ``stderr`` (bytes) and
    ``status``. ``argv0`` replaces the program name the program sees (useful when it prints
    its own name). ``env`` replaces the environment, ``extra_env`` adds to it.
    ``preexec_fn`` runs in the child before the program starts (limits, another user). A
    program killed by a signal has ``status`` -N, as in ``subprocess``.

``exit_status(code)``
    The status a ``exit(code)`` is seen as on this platform: -1 becomes 255.

``preload_library(path)``
    ``path`` as ``LD_PRELOAD`` can take it: a library whose path holds a blank or a colon
    (the loader splits there) is preloaded from a copy in a folder of its own.

``golden(test_file, name)``
    A ``Golden`` for the file ``golden/<name>`` beside the test module. When
    ``KERBIT_UPDATE_GOLDEN=1`` is set, comparing against a golden file rewrites it with the
    actual output instead of failing (then review the change with ``git diff``).

``BinaryTestCase.assertResult(result, *, stdout=None, stderr=None, status=None)``
    Checks each given part: ``str`` and ``bytes`` are compared exactly, a ``Golden`` against
    its file, ``status`` after ``exit_status``. Every mismatch is reported at once, with a
    line diff that shows tabs, carriage returns and missing final newlines.

``Case`` and ``BinaryTestCase.runCases(program, cases, **run_options)``
    Table-driven tests: each ``Case`` names its arguments and expected parts; each runs as
    its own subTest.

``Folder(prefix)``
    A fresh scratch folder at ``root``, removed with the object: ``path(name)``,
    ``write(name, data)`` (text or bytes), ``read(name)`` and ``snapshot()``, every file below
    it (hidden ones included) by its path from the folder, for comparing before and after.

``tst_text(vectors, count=None)``
    The text of a TST file holding ``vectors``, declaring ``count`` of them (default: as many
    as given).
"""

import atexit
import dataclasses
import difflib
import os
import re
import shutil
import subprocess
import tempfile
import unittest
from typing import Callable, Dict, Mapping, Optional, Sequence, Union

UPDATE_VARIABLE = "KERBIT_UPDATE_GOLDEN"


@dataclasses.dataclass(frozen=True)
class Result:
    stdout: bytes
    stderr: bytes
    status: int
    command: Sequence[str] = ()  # the program and its arguments

    def describe(self) -> str:
        return "command: " + " ".join(repr(part) for part in self.command)


@dataclasses.dataclass(frozen=True)
class Golden:
    """Expected output kept in a file."""

    path: str

    def read(self) -> Optional[bytes]:
        try:
            with open(self.path, "rb") as file:
                return file.read()
        except FileNotFoundError:
            return None

    def write(self, data: bytes) -> None:
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "wb") as file:
            file.write(data)


Expected = Union[str, bytes, Golden, None]


@dataclasses.dataclass
class Case:
    """One row of a table of command-line cases."""

    title: str
    args: Sequence[str]
    stdout: Expected = None
    stderr: Expected = None
    status: Optional[int] = None


class Folder:
    def __init__(self, prefix: str = "kerbit-") -> None:
        self.root = tempfile.mkdtemp(prefix=prefix)

    def __del__(self) -> None:
        shutil.rmtree(getattr(self, "root", ""), ignore_errors=True)

    def path(self, name: str) -> str:
        return os.path.join(self.root, name)

    def write(self, name: str, data: Union[str, bytes]) -> str:
        with open(self.path(name), "wb") as file:
            file.write(_as_bytes(data))
        return self.path(name)

    def read(self, name: str) -> bytes:
        with open(self.path(name), "rb") as file:
            return file.read()

    def snapshot(self) -> Dict[str, bytes]:
        files = {}
        for folder, _, names in os.walk(self.root):
            for name in names:
                relative = os.path.relpath(os.path.join(folder, name), self.root)
                files[relative] = self.read(relative)
        return files


def tst_text(vectors: Sequence[str], count: Optional[int] = None) -> str:
    declared = len(vectors) if count is None else count
    return f".VECTORS {declared}\n\n.PATTERNS\n\n" + "".join(v + "\n" for v in vectors)


def binary(variable: str) -> str:
    path = os.environ.get(variable)
    if not path:
        raise RuntimeError(f"set {variable} to the path of the program under test")
    if not os.path.isfile(path):
        raise RuntimeError(f"{variable}={path} names no file; build the program first")
    return path


_preload_copies: Dict[str, str] = {}


def preload_library(path: str) -> str:
    """`path` as LD_PRELOAD can take it. The loader splits LD_PRELOAD at blanks and colons,
    so a library in a checkout whose path holds one is copied once into a folder of its own
    (removed when the tests end) and the copy is preloaded instead."""
    if not path or not re.search(r"[\s:]", path):
        return path
    if path not in _preload_copies:
        folder = tempfile.mkdtemp(prefix="kerbit-preload-")
        atexit.register(shutil.rmtree, folder, True)
        copy = os.path.join(folder, os.path.basename(path).replace(" ", "_").replace(":", "_"))
        shutil.copy2(path, copy)
        _preload_copies[path] = copy
    return _preload_copies[path]


def golden(test_file: str, name: str) -> Golden:
    return Golden(os.path.join(os.path.dirname(os.path.abspath(test_file)), "golden", name))


def exit_status(code: int) -> int:
    """What the parent sees of exit(code) on this platform."""
    return code & 0xFF if os.name == "posix" else code


def updating_goldens() -> bool:
    return os.environ.get(UPDATE_VARIABLE) == "1"


def run(program: str, args: Sequence[str] = (), *, argv0: Optional[str] = None,
        cwd: Optional[str] = None, env: Optional[Mapping[str, str]] = None,
        extra_env: Optional[Mapping[str, str]] = None, stdin: Optional[bytes] = None,
        preexec_fn: Optional[Callable[[], None]] = None, timeout: float = 30) -> Result:
    environment = dict(os.environ if env is None else env)
    environment.update(extra_env or {})
    argv = [argv0 if argv0 is not None else program, *args]
    completed = subprocess.run(argv, executable=program, cwd=cwd, env=environment,
                               input=stdin if stdin is not None else b"",
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=preexec_fn, timeout=timeout, check=False)
    return Result(completed.stdout, completed.stderr, completed.returncode,
                  (program, *args))


def _as_bytes(text: Union[str, bytes]) -> bytes:
    return text.encode() if isinstance(text, str) else text


def _visible_lines(data: bytes) -> list:
    # repr() makes tabs, carriage returns and a missing last newline visible in the diff.
    return [repr(line) + "\n" for line in data.splitlines(keepends=True)]


def diff(expected: bytes, actual: bytes, label: str) -> str:
    lines = difflib.unified_diff(_visible_lines(expected), _visible_lines(actual),
                                 fromfile=f"expected {label}", tofile=f"actual {label}")
    return "".join(lines) or f"{label}: {expected!r} != {actual!r}\n"


def compare(expected: Expected, actual: bytes, label: str) -> Optional[str]:
    """None when `actual` matches, else a description of the difference."""
    if expected is None:
        return None
    if isinstance(expected, Golden):
        wanted = expected.read()
        if updating_goldens():
            if wanted != actual:
                expected.write(actual)
            return None
        if wanted is None:
            return (f"{label}: golden file {expected.path} is missing; "
                    f"run with {UPDATE_VARIABLE}=1 to create it\n")
        label = f"{label} ({expected.path})"
    else:
        wanted = _as_bytes(expected)
    return None if wanted == actual else diff(wanted, actual, label)


class BinaryTestCase(unittest.TestCase):
    maxDiff = None

    def assertResult(self, result: Result, *, stdout: Expected = None,
                     stderr: Expected = None, status: Optional[int] = None) -> None:
        problems = [p for p in (compare(stdout, result.stdout, "stdout"),
                                compare(stderr, result.stderr, "stderr")) if p]
        if status is not None and exit_status(status) != result.status:
            problems.append(f"status: expected {exit_status(status)}, got {result.status}\n")
            if stderr is None:  # what the program said is the first clue to why it failed
                problems.append("stderr:\n" + result.stderr.decode(errors="replace")[-4000:])
        if problems:
            self.fail(result.describe() + "\n" + "".join(problems))

    def runCases(self, program: str, cases: Sequence[Case], **run_options) -> None:
        for case in cases:
            with self.subTest(case.title):
                result = run(program, case.args, **run_options)
                self.assertResult(result, stdout=case.stdout, stderr=case.stderr,
                                  status=case.status)
