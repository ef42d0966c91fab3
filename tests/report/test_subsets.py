"""Every subset kerbitreport writes keeps every detection of its method(s) when it is run again
on a fresh virtual board: circuits 11, 14, 16 and 17, with exhaustive vectors and two files of
random vectors (repeats and all), by voltage and by current.

Circuit 17's opens keep charge from vector to vector, so there a subset that keeps only each
detecting vector's predecessor loses detections; the report's replay on the chip model must
have found and mended that. The runs are independent processes that mostly wait out the
board's pauses, so they go several at a time.
"""

import json
import os
import random
import unittest
from concurrent.futures import ThreadPoolExecutor

import harness
import reports

CIRCUITS = {11: 2, 14: 4, 16: 5, 17: 5}  # circuit: inputs
PARALLEL = 8


def vector_files(folder: harness.Folder, circuit: int, inputs: int):
    """Exhaustive vectors and two random files with repeated inputs, so that a detecting
    vector's history differs from place to place."""
    files = {"exhaustive": folder.write(f"c{circuit}-all.tst", reports.exhaustive_text(inputs))}
    for seed, count in ((1, 40), (2, 70)):
        chance = random.Random(circuit * 100 + seed)
        rows = ["".join(chance.choice("01") for _ in range(inputs)) + "X" for _ in range(count)]
        files[f"random{seed}"] = folder.write(f"c{circuit}-random{seed}.tst",
                                              harness.tst_text(rows))
    return files


def detected(path: str) -> set:
    table = reports.read_results(path)["table"]
    return {d for row in table for d, mark in enumerate(row) if mark == "1"}


class SubsetsHold(harness.BinaryTestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("report-subsets-")
        cls.cases = []  # (circuit, file name, method, full result, rerun result)
        runs = []
        for circuit, inputs in CIRCUITS.items():
            for name, vectors in vector_files(cls.folder, circuit, inputs).items():
                stem = cls.folder.path(f"c{circuit}-{name}")
                runs.append((circuit, vectors, stem + "-voltage.tst", False))
                runs.append((circuit, vectors, stem + "-current.tst", True))
        with ThreadPoolExecutor(PARALLEL) as pool:
            list(pool.map(lambda r: reports.defect_run(r[0], r[1], r[2], bicm=r[3]), runs))
        reruns = []
        cls.reports = {}
        for circuit in CIRCUITS:
            for name in ("exhaustive", "random1", "random2"):
                stem = cls.folder.path(f"c{circuit}-{name}")
                out = stem + "-report"
                result = reports.report(["--circuit", str(circuit), "--voltage",
                                         stem + "-voltage.tst", "--current",
                                         stem + "-current.tst", "--output", out, "--quiet"])
                if result.status != 0:
                    raise AssertionError(result.describe())
                with open(os.path.join(out, "report.json")) as file:
                    cls.reports[(circuit, name)] = json.load(file)
                for subset, methods in (("voltage", ("voltage",)), ("current", ("current",)),
                                        ("both", ("voltage", "current"))):
                    for method in methods:
                        again = f"{stem}-rerun-{subset}-{method}.tst"
                        reruns.append((circuit, os.path.join(out, f"subset-{subset}.tst"),
                                       again, method == "current"))
                        cls.cases.append((circuit, name, subset, method,
                                          f"{stem}-{method}.tst", again))
        with ThreadPoolExecutor(PARALLEL) as pool:
            list(pool.map(lambda r: reports.defect_run(r[0], r[1], r[2], bicm=r[3]), reruns))

    def test_every_subset_keeps_every_detection_when_run_again(self):
        for circuit, name, subset, method, full, again in self.cases:
            with self.subTest(circuit=circuit, vectors=name, subset=subset, method=method):
                # Another history may reveal more (a floating node charged otherwise), never less.
                lost = detected(full) - detected(again)
                self.assertEqual(lost, set(), f"{full}: lost on rerun")

    def test_each_subset_says_it_is_confirmed_on_the_model(self):
        for (circuit, name), data in self.reports.items():
            for subset in data["subsets"]:
                with self.subTest(circuit=circuit, vectors=name, subset=subset["methods"]):
                    self.assertTrue(subset["confirmedOnModel"])
                    self.assertEqual(subset["unconfirmed"], [])
                    self.assertIn("nominal chip", subset["model"])
                    self.assertLessEqual(len(subset["exact"]), subset["fullSize"])

    def test_circuit_17_needed_the_replay(self):
        # The charge its opens keep makes some first answer lose a detection on replay.
        rounds = [subset["rounds"] for (circuit, _), data in self.reports.items()
                  if circuit == 17 for subset in data["subsets"]]
        self.assertGreater(max(rounds), 1)


if __name__ == "__main__":
    unittest.main()
