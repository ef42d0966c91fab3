"""The reports at the end: kerbitreport's campaign report (its page, and each chip's report per
circuit) and DIR/index.html leading to it, or the index alone when there is no kerbitreport."""

import os
import shutil
import unittest

import harness
import sweeps

KERBITREPORT = os.environ.get("KERBITREPORT")


class ReportsTest(harness.BinaryTestCase):
    def index(self, campaign):
        with open(campaign.path("index.html")) as file:
            return file.read()

    @unittest.skipUnless(KERBITREPORT, "this build has no kerbitreport")
    def test_each_chip_and_circuit_gets_its_report_linked_from_the_index(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        result = campaign.run(["--circuits", "11,14", "--vectors", vectors,
                               "--kerbitreport", KERBITREPORT])
        self.assertResult(result, status=0)
        page = self.index(campaign)
        self.assertTrue(os.path.isfile(campaign.path("reports/index.html")))
        self.assertIn('<a href="reports/index.html">', page)
        for chip in ("kerbit0", "kerbit1"):
            for circuit in (11, 14):
                report = f"reports/{chip}/c{circuit}/report.html"
                self.assertTrue(os.path.isfile(campaign.path(report)), report)
                self.assertIn(f'<a href="{report}">report</a>', page)
        self.assertNotIn(b"kerbitreport not found", result.stderr)

    @unittest.skipUnless(KERBITREPORT, "this build has no kerbitreport")
    def test_a_pool_campaigns_reports_are_per_circuit(self):
        campaign = sweeps.Campaign(boards_count=2)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        result = campaign.run(["--pool", "--circuits", "14", "--vectors", vectors,
                               "--kerbitreport", KERBITREPORT])
        self.assertResult(result, status=0)
        self.assertIn('<a href="reports/c14/report.html">report</a>', self.index(campaign))

    def test_without_kerbitreport_the_index_lists_the_coverage_alone(self):
        # kerbitsweep alone in a folder: it needs no other program, and finds no kerbitreport.
        campaign = sweeps.Campaign(boards_count=1)
        folder = campaign.scratch.path("bin")
        os.mkdir(folder)
        sweep = shutil.copy(sweeps.KERBITSWEEP, folder)
        vectors = campaign.scratch.write("v.tst", sweeps.vectors_text(8))
        result = campaign.sim.run(sweep, campaign.arguments(
            ["--circuits", "11", "--methods", "current", "--vectors", vectors]))
        self.assertResult(result, status=0)
        self.assertIn(b"kerbitsweep: kerbitreport not found beside kerbitsweep; index.html lists "
                      b"the coverage without reports\n", result.stderr)
        coverage = campaign.results("kerbit0")["c11-current-all"].decode().split(
            ".COVERAGE\n\n")[1]
        self.assertIn(f"<tr><td>11</td><td>NA2</td><td>{coverage.strip()}</td><td>&ndash;</td>"
                      "</tr>", self.index(campaign))
        self.assertFalse(os.path.exists(campaign.path("reports")))


if __name__ == "__main__":
    unittest.main()
