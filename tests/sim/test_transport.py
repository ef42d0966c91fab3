"""The preload shim in programs of every kind: each open variant, descriptor copies, a JVM;
and a node in use, which refuses further opens unless kerbitsim shares it."""

import os
import shutil
import sys
import unittest

import boards
import harness
from simtest import KERBITSIM

OPEN_VARIANTS = os.environ.get("OPEN_VARIANTS")
JAVA = os.environ.get("JAVA") or shutil.which("java")
RAW_BOARD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "RawBoard.java")

VARIANTS = ["open", "open64", "openat", "openat64", "__open_2", "__open64_2", "__openat_2",
            "__openat64_2"]
COPIES = ["dup", "dup2", "dup3", "fcntl"]

# Opens board 0 while this process holds it, from itself and from a child process, then again
# once it has let it go; board 1 stays free throughout. Prints each open's outcome.
SECOND_OPENS = """
import errno, os, subprocess, sys
def attempt(path):
    try:
        fd = os.open(path, os.O_RDWR)
        print("ok", flush=True)
        return fd
    except OSError as error:
        print(errno.errorcode[error.errno], flush=True)
held = attempt("/dev/kerbit0")
attempt("/dev/kerbit0")
subprocess.run([sys.executable, "-c", sys.argv[1]])
os.close(attempt("/dev/kerbit1"))
os.close(held)
os.close(attempt("/dev/kerbit0"))
"""


class TransportTest(harness.BinaryTestCase):
    def test_every_open_variant_and_copy_reaches_the_board(self):
        sim = boards.Boards(KERBITSIM)
        result = sim.run(OPEN_VARIANTS, ["/dev/kerbit0"])
        expected = "".join(f"{name} ok\n" for name in VARIANTS + COPIES)
        self.assertResult(result, stdout=expected, stderr="", status=0)
        self.assertEqual(len(sim.packets()), len(VARIANTS) + len(COPIES))

    def test_copies_fail_like_the_original_once_the_board_is_unplugged(self):
        sim = boards.Boards(KERBITSIM, faults=[boards.Fault.unplug_after(0)], trace=False)
        result = sim.run(OPEN_VARIANTS, ["/dev/kerbit0", "unplug"])
        expected = "".join(f"{name} ENODEV\n" for name in ["original"] + COPIES)
        self.assertResult(result, stdout=expected, stderr="", status=0)

    def test_a_descriptor_no_longer_a_boards_is_left_alone(self):
        # Each write must reach what now sits behind the number; one the shim still took for
        # the board's would fail with ENOTSOCK.
        sim = boards.Boards(KERBITSIM, trace=False)
        result = sim.run(OPEN_VARIANTS, ["/dev/kerbit0", "replace"])
        self.assertResult(result, stdout="dup2 ok\ndup3 ok\nclose ok\n", stderr="", status=0)

    def test_o_cloexec_gives_a_descriptor_closed_on_exec(self):
        result = boards.Boards(KERBITSIM, trace=False).run(OPEN_VARIANTS, ["/dev/kerbit0", "cloexec"])
        expected = "".join(f"{name} O_CLOEXEC FD_CLOEXEC\n" for name in VARIANTS)
        expected += "".join(f"{name} plain -\n" for name in VARIANTS)
        self.assertResult(result, stdout=expected, stderr="", status=0)

    def test_every_open_variant_of_an_unserved_node_fails_with_enoent(self):
        result = boards.Boards(KERBITSIM, trace=False).run(OPEN_VARIANTS, ["/dev/kerbit7"])
        expected = "".join(f"{name} ENOENT\n" for name in VARIANTS)
        self.assertResult(result, stdout=expected, stderr="", status=0)

    def test_a_node_in_use_refuses_further_opens_unless_shared(self):
        child = SECOND_OPENS.split("held =")[0] + 'attempt("/dev/kerbit0")'
        exclusive = (["ok", "EBUSY", "EBUSY", "ok", "ok"],
                     ["open", "busy", "busy", "close", "open", "close"])
        shared = (["ok", "ok", "ok", "ok", "ok"],
                  ["open", "open", "open", "close", "close", "open", "close", "close"])
        for options, (outcomes, events) in [([], exclusive), (["--exclusive"], exclusive),
                                            (["--shared"], shared)]:
            with self.subTest(options=options):
                sim = boards.Boards(KERBITSIM, boards=2)
                sim.options.extend(options)
                result = sim.run(sys.executable, ["-c", SECOND_OPENS, child])
                self.assertResult(result, stdout="".join(o + "\n" for o in outcomes), stderr="",
                                  status=0)
                self.assertEqual([event for _, event in sim.events(0)], events)

    @unittest.skipUnless(JAVA, "no java on this machine")
    def test_a_jvm_reaches_the_board(self):
        sim = boards.Boards(KERBITSIM, model="functional")
        result = sim.run(JAVA, [RAW_BOARD], timeout=120)
        self.assertResult(result, stdout="read 2 03 01\nkerbit1 absent\n", status=0)
        self.assertEqual(sim.answers(), [b"\x03\x01"])


if __name__ == "__main__":
    unittest.main()
