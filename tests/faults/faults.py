"""Runs of the real kerbittest on virtual boards that fail, and of write-backs that are cut
short: each run happens in a fresh folder whose every file is compared before and after.

Pieces:

``Folder()``
    A ``harness.Folder`` that also finds ``leftovers()``, the temporary files of a write-back.
``sim(**options)``
    A ``boards.Boards`` on the functional chip model, so that runs are fast and repeatable.
``run(sim, args, folder, **options)``
    kerbittest ``args`` under the boards, in the folder.
``child_of(pid)``
    The pid of the one child of a process (kerbitsim's COMMAND), waiting until it exists.
"""

import os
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


def large_tst(generator_bits: int) -> bytes:
    """A small test whose generator block makes the written file about 2 x `generator_bits`
    bytes long: the write-back takes long enough to be caught in the middle."""
    state = ("01" * (generator_bits // 2 + 1))[:generator_bits]
    polynomial = "1" * generator_bits
    head = f".VECTORS 4\n.GENERATOR\n.INITIAL_STATE {state}\n.POLYNOMIAL {polynomial}\n"
    return head.encode() + b".PATTERNS\n00H\n01H\n10H\n11L\n"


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
        timeout: float = 60) -> harness.Result:
    """`preexec_fn` runs in the child before kerbitsim starts: limits or another user, which
    kerbitsim and the tool then inherit."""
    return board_set.run(KERBITTEST, args, cwd=folder.root, preexec_fn=preexec_fn,
                         timeout=timeout)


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
