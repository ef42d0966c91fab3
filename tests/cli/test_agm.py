"""-agm: when the AG model file is written, and what happens when it cannot be."""

import os
import unittest

from harness import Case
from kerbittest_cli import FAILED, USAGE, CliTestCase, run, usage_text

BAD_CIRCUIT = "Bad circuit index\n"


def stat_line(nodes, inputs, outputs):
    return (f"STAT#   {nodes} Nods,   {inputs + outputs} Vars,   {outputs} Grps,   "
            f"{inputs} Inps,   0 Cons,   {outputs} Outs\n\n").encode()


def cannot_open(path):
    return f"Warning: file {path} could'nt be opened for writing!\n".encode()


class AgmTest(CliTestCase):
    def setUp(self):
        super().setUp()
        self.model = self.path("m.agm")

    def model_text(self) -> bytes:
        with open(self.model, "rb") as file:
            return file.read()

    def assertModelStartsWith(self, header: bytes):
        self.assertTrue(os.path.exists(self.model), "model not written")
        text = self.model_text()
        self.assertTrue(text.startswith(header), text[:200])

    def test_written_then_listing(self):
        listing = run(["-list", "-circuit", "3"]).stdout
        result = self.run_tool(["-agm", self.model, "-circuit", "3", "-list"])
        self.assertResult(result, stdout=listing, stderr="", status=0)
        self.assertModelStartsWith(stat_line(27, 4, 1))

    def test_written_with_the_class_mask(self):
        result = self.run_tool(["-agm", self.model, "-saf_defects", "-circuit", "11", "-list"])
        self.assertEqual(result.status, 0)
        self.assertModelStartsWith(stat_line(6, 2, 1))

    def test_written_then_usage_without_test_file(self):
        result = self.run_tool(["-agm", self.model, "-circuit", "3"])
        self.assertResult(result, stdout=USAGE, stderr="", status=FAILED)
        self.assertModelStartsWith(stat_line(27, 4, 1))

    def test_written_before_device_listing(self):
        result = self.run_tool(["-devlist", "-agm", self.model, "-circuit", "16"])
        self.assertEqual(result.status, 0)
        self.assertModelStartsWith(stat_line(63, 5, 2))

    def test_replaces_an_older_file(self):
        with open(self.model, "wb") as file:
            file.write(b"old content\n" * 1000)
        self.assertEqual(self.run_tool(["-agm", self.model, "-circuit", "14", "-list"]).status,
                         0)
        self.assertModelStartsWith(stat_line(5, 1, 1))
        self.assertNotIn(b"old content", self.model_text())

    def test_not_written_without_circuit(self):
        self.run_table([
            Case("listing", ["-agm", self.model, "-list"], run(["-list"]).stdout, "", 0),
            Case("negative circuit", ["-agm", self.model, "-circuit", "-1", "-list"],
                 run(["-list"]).stdout, "", 0),
            Case("run", ["-agm", self.model, "f.tst"], "", "Please specify circuit number\n",
                 FAILED),
        ])
        self.assertFalse(os.path.exists(self.model))

    def test_circuit_past_the_catalogue_opens_no_file(self):
        self.run_table([
            Case("before a run", ["-circuit", "18", "-agm", self.model, "f.tst"], "",
                 BAD_CIRCUIT, FAILED),
            Case("with a listing", ["-agm", self.model, "-circuit", "40", "-list"], "",
                 BAD_CIRCUIT, FAILED),
            Case("without test file", ["-agm", self.model, "-circuit", "18"], "", BAD_CIRCUIT,
                 FAILED),
            Case("with the device listing", ["-agm", self.model, "-circuit", "18", "-devlist"],
                 "", BAD_CIRCUIT, FAILED),
            Case("quiet", ["-quiet", "-agm", self.model, "-circuit", "99", "-list"], "", "",
                 FAILED),
        ])
        self.assertFalse(os.path.exists(self.model))

    def test_unopenable_file_warns_and_goes_on(self):
        missing = self.path("no/such/folder/m.agm")
        listing = run(["-list", "-circuit", "3"]).stdout
        rows = run(["-quiet", "-list", "-circuit", "3"]).stdout
        self.run_table([
            Case("then the listing", ["-agm", missing, "-circuit", "3", "-list"],
                 cannot_open(missing) + listing, "", 0),
            Case("then usage", ["-agm", missing, "-circuit", "3"],
                 cannot_open(missing) + usage_text(), "", FAILED),
            Case("quiet keeps only the rows", ["-quiet", "-agm", missing, "-circuit", "3",
                                               "-list"], rows, "", 0),
            Case("a folder", ["-agm", self.folder, "-circuit", "3", "-list"],
                 cannot_open(self.folder) + listing, "", 0),
        ])


if __name__ == "__main__":
    unittest.main()
