"""Runs of the real kerbittest on virtual boards that fail, and of write-backs that are cut
short: each run happens in a fresh folder whose every file is compared before and after.

Pieces:

``Folder()``
    A ``harness.Folder`` that also finds ``leftovers()``, the temporary files of a write-back.
``sim(**options)``
    A ``boards.Boards`` on the functional chip model, so that runs are fast and repeatable.
``run(sim, args, folder, **options)``
    kerbittest ``args`` under the boards, in the folder.
``written_back(test_file)``
    What a completed defect-testing run of NA2 writes over `test_file` (bytes).
``child_of(pid)``
    The pid of the one child of a process (kerbitsim's COMMAND), waiting until it exists.
``Unprivileged()``
    Runs as user nobody when the tests run as root (root ignores permissions): copies of
    kerbittest, kerbitsim and its shim in a folder that user may enter, since the build may
    live in a folder only its owner may enter; ``shared_folder()`` is a scratch folder that
    user may write, ``become()`` the ``preexec_fn`` that switches to the user.
"""

import os
import shutil
import time
from typing import List, Optional, Sequence

import boards
import harness

KERBITTEST = harness.binary("KERBITTEST")
KERBITSIM = harness.binary("KERBITSIM")

NA2 = 11
C17 = 16
FAILED_READ = b"runTest::kerbitGetOutput failed\n"
WRITE_FAILED = b"Error writing TST file.\n"
NO_DEVICE = b"Kerbit device not found, recheck with '-devlist' option please\n"


def na2_vectors(count: int) -> List[str]:
    """Every NAND input pair with its output, repeated to `count` vectors."""
    rows = ["00H", "01H", "10H", "11L"]
    return [rows[k % 4] for k in range(count)]


def large_tst(bits: int) -> bytes:
    """A small test whose generator and analyzer blocks make the written file about 5 x `bits`
    bytes long: the write-back takes long enough to be caught in the middle. Each line stays
    within the reader's bound on line length (1 MiB)."""
    state = ("01" * (bits // 2 + 1))[:bits]
    ones = "1" * bits
    head = (f".VECTORS 4\n.GENERATOR\n.INITIAL_STATE {state}\n.POLYNOMIAL {ones}\n"
            f".ANALYZER\n.INITIAL_STATE {ones}\n.POLYNOMIAL {state}\n.SIGNATURE {state}\n")
    return head.encode() + b".PATTERNS\n00H\n01H\n10H\n11L\n"


NOBODY = 65534


class Unprivileged:
    def __init__(self) -> None:
        self.active = os.geteuid() == 0
        self._programs = harness.Folder(prefix="faults-programs-")
        os.chmod(self._programs.root, 0o755)
        self.kerbittest = shutil.copy2(KERBITTEST, self._programs.root)
        self.kerbitsim = shutil.copy2(KERBITSIM, self._programs.root)
        # kerbitsim loads the shim from its own folder.
        shutil.copy2(os.path.join(os.path.dirname(KERBITSIM), "libkerbitshim.so"),
                     self._programs.root)

    def become(self) -> None:
        if self.active:
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)

    def shared_folder(self) -> "Folder":
        folder = Folder()
        os.chmod(folder.root, 0o777)
        return folder

    def run(self, args: Sequence[str], folder: "Folder", **options) -> harness.Result:
        """kerbittest `args` in `folder` as the user, on boards without a trace (the user could
        not write it)."""
        board = boards.Boards(self.kerbitsim, model="functional", trace=False)
        return board.run(self.kerbittest, args, cwd=folder.root, preexec_fn=self.become,
                         **options)


def is_write_back_temporary(name: str) -> bool:
    return name.startswith(".") and name.endswith(".tmp")


class Folder(harness.Folder):
    def __init__(self) -> None:
        super().__init__(prefix="faults-")

    def leftovers(self) -> List[str]:
        return [name for name in os.listdir(self.root) if is_write_back_temporary(name)]


def sim(**options) -> boards.Boards:
    options.setdefault("model", "functional")
    return boards.Boards(KERBITSIM, **options)


def run(board_set: boards.Boards, args: Sequence[str], folder: Folder, *, preexec_fn=None,
        timeout: float = 60, **options) -> harness.Result:
    """`preexec_fn` runs in the child before kerbitsim starts: limits or another user, which
    kerbitsim and the tool then inherit. Other options go to ``harness.run``."""
    return board_set.run(KERBITTEST, args, cwd=folder.root, preexec_fn=preexec_fn,
                         timeout=timeout, **options)


def written_back(test_file: bytes) -> bytes:
    folder = Folder()
    folder.write("vectors.tst", test_file)
    result = run(sim(), ["-circuit", str(NA2), "-all_defects", "-quiet", "vectors.tst"], folder)
    if result.status != 0:
        raise AssertionError(f"the reference run failed: {result}")
    return folder.read("vectors.tst")


def child_of(pid: int, timeout: float = 10) -> int:
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as file:
                children = file.read().split()
        except FileNotFoundError:
            children = []
        if children:
            return int(children[0])
        time.sleep(0.001)
    raise AssertionError(f"process {pid} started no child within {timeout} s")


def wait_for_temporary(folder: Folder, process, timeout: float = 30) -> Optional[str]:
    """The name of the write-back's temporary file as soon as it appears, or None when the
    process ended first."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = folder.leftovers()
        if found:
            return found[0]
        if process.poll() is not None:
            return None
    raise AssertionError(f"no write-back began within {timeout} s")
