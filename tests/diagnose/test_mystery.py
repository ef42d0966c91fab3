"""Mystery boards end to end: kerbitsim --mystery, its key and board files, and grading."""

import os
import stat
import unittest

import harness
from diagnosis import KERBITDIAGNOSE, KERBITSIM, board_run, defect_testing, exhaustive


def key_lines(path):
    with open(path) as key:
        return [line for line in key.read().splitlines() if line and line[0].isdigit()]


class MysteryBoards(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("mystery-")

    def write(self, *args):
        result = harness.run(KERBITSIM, list(args))
        self.assertEqual(result.status, 0, result.describe())
        return result

    def test_the_same_seed_gives_the_same_boards_and_others_differ(self):
        f = self.folder
        self.write("--boards", "2", "--mystery", "7", "--mystery-key", f.path("a.csv"),
                   "--mystery-export", "1", f.path("a1.board"))
        self.write("--boards", "2", "--mystery", "7", "--mystery-key", f.path("b.csv"),
                   "--mystery-export", "1", f.path("b1.board"))
        self.write("--boards", "2", "--mystery", "8", "--mystery-key", f.path("c.csv"))
        self.assertEqual(f.read("a.csv"), f.read("b.csv"))
        self.assertEqual(f.read("a1.board"), f.read("b1.board"))
        lines = key_lines(f.path("a.csv"))
        board0 = [line.split(",", 1)[1] for line in lines if line.startswith("0,")]
        board1 = [line.split(",", 1)[1] for line in lines if line.startswith("1,")]
        self.assertEqual(len(board0), 546)  # every defective cell of the chip
        self.assertNotEqual(board0, board1)
        self.assertNotEqual(lines, key_lines(f.path("c.csv")))
        # The board file does not show its defects in clear.
        self.assertNotIn(board1[0].split(",")[-1].encode(), f.read("a1.board"))

    def test_a_mystery_board_is_named_as_such_to_the_command(self):
        """Its results must not pass for those of the catalogue's chip of the same seed and
        number, and a board file names the board it was drawn as."""
        f = self.folder
        echo = ["--", "sh", "-c", "echo $KERBITSIM_BOARD_0; echo $KERBITSIM_BOARD_1"]
        self.write("--boards", "2", "--mystery", "7", "--mystery-export", "1", f.path("n1.board"))
        drawn = self.write("--boards", "2", "--mystery", "7", *echo).stdout.decode().split("\n")
        other = self.write("--boards", "2", "--mystery", "8", *echo).stdout.decode().split("\n")
        plain = self.write("--boards", "2", *echo).stdout.decode().split("\n")
        served = self.write("--board-file", f.path("n1.board"), "--",
                            "sh", "-c", "echo $KERBITSIM_BOARD_0").stdout.decode().split("\n")
        self.assertRegex(drawn[0], r"^model=mystery variation=0 seed=0 chip=0 mystery=[0-9a-f]+$")
        self.assertEqual(plain[0], "model=netlist variation=0 seed=0 chip=0")
        self.assertNotEqual(drawn[0], drawn[1])
        self.assertNotEqual(drawn[0], other[0])
        self.assertEqual(served[0].split()[-1], drawn[1].split()[-1])

    def test_the_key_has_mode_0600_whatever_the_umask(self):
        path = self.folder.path("key.csv")
        result = harness.run(KERBITSIM, ["--mystery", "3", "--mystery-key", path],
                             preexec_fn=lambda: os.umask(0))
        self.assertEqual(result.status, 0, result.describe())
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)

    def test_each_class_keeps_its_mix(self):
        path = self.folder.path("mix.csv")
        self.write("--mystery", "5", "--mystery-key", path)
        for line in key_lines(path):
            board, circuit, cell, defect = line.split(",")
            if circuit in ("12", "17"):
                self.assertTrue(defect.startswith(("NA2_", "C17#")), line)
            else:
                self.assertIn("/", defect, line)

    def test_refusals(self):
        board = self.folder.write("bad.board", "board 1\ncheck 0\ndata 00\n")
        cases = [
            harness.Case("key without mystery", ["--mystery-key", "k.csv"],
                         stderr="kerbitsim: --mystery-key and --mystery-export need --mystery "
                                "SEED\nTry 'kerbitsim --help'.\n", status=125),
            harness.Case("both", ["--mystery", "1", "--board-file", board, "--", "true"],
                         stderr="kerbitsim: --mystery and --board-file exclude each other\n"
                                "Try 'kerbitsim --help'.\n", status=125),
            harness.Case("damaged board file", ["--board-file", board, "--", "true"],
                         stderr=f"kerbitsim: {board}: the board file is damaged (its check does "
                                "not match)\n", status=125),
            harness.Case("export needs two words", ["--mystery", "1", "--mystery-export", "3"],
                         stderr="kerbitsim: --mystery-export expects NODE FILE\n"
                                "Try 'kerbitsim --help'.\n", status=125),
        ]
        self.runCases(KERBITSIM, cases)

    def test_help_says_the_names_do_not_hold_and_what_the_mode_protects_against(self):
        text = harness.run(KERBITSIM, ["--help"]).stdout.decode()
        self.assertIn("defect names that\nkerbittest lists do not hold", text)
        self.assertIn("casual look only", text)


class Grading(harness.BinaryTestCase):
    def test_a_lab_graded(self):
        f = harness.Folder("grading-")
        key = f.path("key.csv")
        board = f.path("board4.board")
        result = harness.run(KERBITSIM, ["--mystery", "11", "--mystery-key", key,
                                         "--mystery-export", "4", board])
        self.assertEqual(result.status, 0, result.describe())
        truth = {tuple(map(int, line.split(",")[:3])): line.split(",")[3]
                 for line in key_lines(key)}
        # A student diagnoses circuit 11 of board 4 from defect testing on the board file.
        voltage, current = defect_testing(f, 11, exhaustive(2), sim=["--board-file", board])
        report = harness.run(KERBITDIAGNOSE, ["-c", "11", "--all-cells", "-V", voltage, "-I",
                                              current, "--csv"])
        self.assertIn(report.status, (0, 1), report.describe())
        first = {}
        for row in report.stdout.decode().splitlines()[1:]:
            cell, _, _, defect = row.split(",")
            first.setdefault(int(cell), defect)
        right_one = first[1]
        wrong = "A/B" if truth[(4, 11, 2)] != "A/B" else "Q/gnd"
        submission = f.write("ann.csv", "student,board,circuit,cell,defect\n"
                                        f"ann,4,11,1,{right_one}\n"
                                        f"ann,4,11,2,{wrong}\n"
                                        f"ann,9,11,1,{right_one}\n"
                                        "ann,4,11\n")
        graded = harness.run(KERBITDIAGNOSE, ["--grade", key, submission, "--csv"])
        self.assertEqual(graded.status, 1, graded.describe())
        rows = graded.stdout.decode().splitlines()
        self.assertEqual(rows[0], "student,board,circuit,cell,named,verdict,key,class_size,reason")
        verdicts = [row.split(",")[5] for row in rows[1:]]
        self.assertEqual(verdicts[:3], ["right", "wrong", "invalid"])
        self.assertEqual(verdicts[3], "invalid")
        self.assertEqual(graded.stderr.decode(),
                         f"kerbitdiagnose: {submission}:4: board 9, circuit 11, cell 1 is not in "
                         "the key\n"
                         f"kerbitdiagnose: {submission}:5: 3 fields, not student,board,circuit,"
                         "cell,defect[,vectors]\n")
        table = harness.run(KERBITDIAGNOSE, ["--grade", key, submission]).stdout.decode()
        self.assertIn("\nstudent             right  not narrowed  wrong  invalid\n", table)
        self.assertIn("ann                     1             0      1        2\n", table)


if __name__ == "__main__":
    unittest.main()
