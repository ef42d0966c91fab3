"""The preload shim in programs of every kind: each open variant, descriptor copies, a JVM."""

import os
import shutil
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

    def test_every_open_variant_of_an_unserved_node_fails_with_enoent(self):
        result = boards.Boards(KERBITSIM, trace=False).run(OPEN_VARIANTS, ["/dev/kerbit7"])
        expected = "".join(f"{name} ENOENT\n" for name in VARIANTS)
        self.assertResult(result, stdout=expected, stderr="", status=0)

    @unittest.skipUnless(JAVA, "no java on this machine")
    def test_a_jvm_reaches_the_board(self):
        sim = boards.Boards(KERBITSIM, model="functional")
        result = sim.run(JAVA, [RAW_BOARD], timeout=120)
        self.assertResult(result, stdout="read 2 03 01\nkerbit1 absent\n", status=0)
        self.assertEqual(sim.answers(), [b"\x03\x01"])


if __name__ == "__main__":
    unittest.main()
