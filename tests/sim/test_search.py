"""The Linux back-end's search for a free device node, end to end on virtual boards."""

import re
import shutil
import unittest

import boards
import harness
from simtest import KERBITSIM, NA2, PROBE, exchange_steps, probe_lines


def opened(lines):
    """(name, status, path) of every open step; the handle is checked separately."""
    result = []
    for line in lines:
        words = line.split()
        if words[0] == "open":
            result.append((words[1], int(words[2]), words[4]))
    return result


class SearchOrderTest(harness.BinaryTestCase):
    def test_search_order(self):
        cases = [
            ("node 0 absent, node 1 present", dict(nodes=[1]), ["Kerbit0"],
             [("Kerbit0", 0, "/dev/kerbit1")]),
            ("logical name does not choose the node", dict(nodes=[0, 1]), ["Kerbit5", "Kerbit0"],
             [("Kerbit5", 0, "/dev/kerbit0"), ("Kerbit0", 0, "/dev/kerbit1")]),
            ("busy node skipped", dict(nodes=[0, 2], busy=[1]), ["Kerbit0", "Kerbit1", "Kerbit2"],
             [("Kerbit0", 0, "/dev/kerbit0"), ("Kerbit1", 0, "/dev/kerbit2"),
              ("Kerbit2", 17, "-")]),
            ("only a busy node", dict(nodes=[], busy=[0]), ["Kerbit0"], [("Kerbit0", 17, "-")]),
            ("no board at all", dict(nodes=[]), ["Kerbit0"], [("Kerbit0", 17, "-")]),
            ("gaps up to the last node", dict(nodes=[3, 255]), ["A", "B", "C"],
             [("A", 0, "/dev/kerbit3"), ("B", 0, "/dev/kerbit255"), ("C", 17, "-")]),
        ]
        for title, layout, names, expected in cases:
            with self.subTest(title):
                sim = boards.Boards(KERBITSIM, **layout)
                steps = [word for name in names for word in ("open", name)]
                result = sim.run(PROBE, steps)
                self.assertEqual(result.status, 0, result.stderr.decode())
                self.assertEqual(opened(probe_lines(result)), expected)

    def test_reopened_name_reuses_its_node(self):
        sim = boards.Boards(KERBITSIM, nodes=[0, 1])
        steps = ["open", "Kerbit0", "open", "Kerbit0", "open", "Kerbit1", "close", "Kerbit0",
                 *exchange_steps(*NA2, b"\x03"), "close", "Kerbit0", "open", "Kerbit2"]
        result = sim.run(PROBE, steps)
        lines = probe_lines(result)
        self.assertEqual(opened(lines), [("Kerbit0", 0, "/dev/kerbit0"), ("Kerbit0", 0, "/dev/kerbit0"),
                                         ("Kerbit1", 0, "/dev/kerbit1"),
                                         ("Kerbit2", 0, "/dev/kerbit0")])
        first, second = lines[0].split()[3], lines[1].split()[3]
        self.assertEqual(first, second, "the second open of a name gives the same handle")
        self.assertEqual(lines[7], "output Kerbit0 0 1 01", "still usable after one close")
        # One connection to node 0 for both opens of Kerbit0, one more for Kerbit2.
        self.assertEqual(sim.events(0), [(0, "open"), (0, "close"), (0, "open"), (0, "close")])

    def test_handle_is_never_0_even_with_standard_input_closed(self):
        sim = boards.Boards(KERBITSIM, model="functional")
        steps = ["close-stdin", "open", "Kerbit0", *exchange_steps(*NA2, b"\x00\x03"),
                 "close", "Kerbit0"]
        result = sim.run(PROBE, steps)
        lines = probe_lines(result)
        name, status, handle, path = lines[1].split()[1:]
        self.assertEqual((status, path), ("0", "/dev/kerbit0"))
        self.assertGreaterEqual(int(handle), 1)
        self.assertEqual(lines[2:], ["rows Kerbit0 0", "columns Kerbit0 0", "inputs Kerbit0 0",
                                     "output Kerbit0 0 2 0301", "close Kerbit0 0"])
        self.assertEqual(sim.events(), [(0, "open"), (0, "close")])


    @unittest.skipUnless(shutil.which("strace"), "no strace on this machine")
    def test_nodes_no_board_serves_cost_no_connection(self):
        # The search tries nodes 0 to 255: only the served one is connected to, the others
        # are answered from a look at the folder.
        folder = harness.Folder(prefix="search-")
        log = folder.path("strace.txt")
        sim = boards.Boards(KERBITSIM, nodes=[200], trace=False)
        result = sim.run(shutil.which("strace"), ["-f", "-qq", "-o", log, "-e", "trace=connect",
                                                  PROBE, "open", "Kerbit0"])
        if result.status != 0 and b"ptrace" in result.stderr:
            self.skipTest("strace cannot trace here: " + result.stderr.decode().strip())
        self.assertEqual(result.status, 0, result.stderr.decode())
        self.assertEqual(opened(probe_lines(result)), [("Kerbit0", 0, "/dev/kerbit200")])
        with open(log) as file:
            boards_connected = re.findall(r'connect\(.*"[^"]*/kerbit(\d+)"', file.read())
        self.assertEqual(boards_connected, ["200"])


if __name__ == "__main__":
    unittest.main()
