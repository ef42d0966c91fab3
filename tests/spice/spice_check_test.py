#!/usr/bin/env python3
"""Tests of scripts/spice-check.py's reading, comparing and deciding, on made-up figures."""

import importlib.util
import lzma
import os
import pathlib
import shutil
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent.parent / "scripts" / "spice-check.py"
sys.path.insert(0, str(SCRIPT.parent))  # its ngspice cache module, as running it does
import ngspice_cache  # noqa: E402

spec = importlib.util.spec_from_file_location("spice_check", SCRIPT)
sc = importlib.util.module_from_spec(spec)
spec.loader.exec_module(sc)


def cell(circuit=11, number=1, cls=2, sequential=False, outputs=1):
    return sc.CellInfo(circuit, "NA2", number, cls, sequential, 2, outputs, "A/B")


def answer(byte, volts, current, converged=True):
    a = sc.answer_from_figures(byte, volts, current)
    a.converged = converged
    return a


DC_PRINTED = """Note: No compatibility mode selected!
Doing analysis at TEMP = 27.000000 and TNOM = 27.000000
No. of Data Rows : 1
y0_0 = 4.999999994060e+00
supply_0 = 1.501000018722e-11
Doing analysis at TEMP = 27.000000 and TNOM = 27.000000
y0_1 = 2.0e-01
supply_1 = 2.5e-03
Error: no convergence in op
Error: RHS "v(n4_q)" invalid
supply_2 = 1.0e-9
y0 = 5.0e+00
"""

TRAN_DATA = """ time                y0                  supply
 0.0e+00  8.0e-03  1.4e-03
 2.0e-08  5.0e+00  2.0e-11
 4.0e-08  1.0e-08  3.0e-05
"""


class Reading(unittest.TestCase):
    def test_dc_output_gives_one_answer_per_step_and_none_where_ngspice_found_none(self):
        answers = sc.parse_dc_output(DC_PRINTED, [0, 1, 2], 1)
        self.assertEqual((answers[0].outputs, answers[0].passes), (1, True))
        self.assertEqual((answers[1].outputs, answers[1].passes), (0, False))
        self.assertIsNone(answers[2])

    def test_transient_row_k_plus_1_ends_vector_k(self):
        answers = sc.parse_tran_data(TRAN_DATA, [0, 3, 1], 1)
        self.assertEqual((answers[0].outputs, answers[0].passes), (1, True))
        self.assertEqual((answers[1].outputs, answers[1].passes), (0, False))
        self.assertIsNone(answers[2])  # the run ended early

    def test_model_lines_are_read_in_order_and_malformed_ones_refused(self):
        text = ("step 0 input 2 outputs 1 pass 1 current 2e-09 converged 1 volts 4.9\n"
                "step 1 input 3 outputs 0 pass 0 current 0.12 converged 0 volts 0.1\n")
        model = sc.parse_model(text)
        self.assertEqual([(a.input, a.outputs, a.passes, a.converged) for a in model],
                         [(2, 1, True, True), (3, 0, False, False)])
        with self.assertRaises(sc.CheckError):
            sc.parse_model("step 1 input 3 outputs 0 pass 0 current 0.12 converged 0 volts 0.1\n")
        with self.assertRaises(sc.CheckError):
            sc.parse_model("garbage\n")


class Comparing(unittest.TestCase):
    def test_a_verdict_is_the_whole_answer_byte_and_each_differing_bit_is_listed(self):
        model = [answer(0, [5.0], 1e-9), answer(1, [4.9], 1e-9), answer(2, [2.6], 1e-9)]
        spice = [answer(0, [5.0], 1e-9), answer(1, [0.1], 5e-3), None]
        result = sc.compare(cell(), "dc", model, spice)
        self.assertEqual((result.compared, result.agreed), (3, 1))
        self.assertEqual([(d.key.step, d.key.quantity) for d in result.disagreements],
                         [(1, "Y0"), (1, "pass"), (2, "op")])

    def test_causes_name_a_level_near_the_threshold_and_a_model_that_did_not_settle(self):
        near = sc.compare(cell(), "dc", [answer(0, [2.6], 1e-9)], [answer(0, [2.4], 1e-9)])
        self.assertEqual(near.disagreements[0].cause, "output near vdd/2")
        current = sc.compare(cell(), "dc", [answer(0, [5.0], 9e-6)], [answer(0, [5.0], 12e-6)])
        self.assertEqual(current.disagreements[0].cause, "supply current near the threshold")
        bound = sc.compare(cell(), "dc", [answer(0, [5.0], 1e-9, converged=False)],
                           [answer(0, [0.0], 1e-9)])
        self.assertIn("step bound", bound.disagreements[0].cause)


class Deciding(unittest.TestCase):
    def results(self, cls):
        return [sc.compare(cell(cls=cls), "dc", [answer(1, [4.9], 1e-9)], [answer(1, [0.1], 1e-9)])]

    def test_a_known_disagreement_passes_and_an_unknown_one_fails(self):
        known = {"default": sc.KnownList({sc.Key(11, 1, "dc", 0, "Y0")}, {})}
        self.assertEqual(sc.verdict(self.results(2), known)[0], 0)
        self.assertEqual(sc.verdict(self.results(2), {})[0], 1)
        # Each set has its own list: listed at the default is not listed when hot.
        hot = self.results(2)
        hot[0].set_name = "hot-chip"
        self.assertEqual(sc.verdict(hot, known)[0], 1)

    def test_a_reference_cell_must_agree_even_when_listed(self):
        known = {"default": sc.KnownList({sc.Key(11, 1, "dc", 0, "Y0")}, {})}
        status, problems = sc.verdict(self.results(0), known)
        self.assertEqual(status, 1)
        self.assertIn("reference cell disagrees", problems[0])

    def test_listed_disagreements_that_now_agree_are_found(self):
        agreeing = [sc.compare(cell(), "dc", [answer(1, [4.9], 1e-9)], [answer(1, [4.9], 1e-9)])]
        known = {"default": sc.KnownList({sc.Key(11, 1, "dc", 0, "Y0"),
                                          sc.Key(11, 1, "tran", 0, "Y0"),
                                          sc.Key(11, 2, "dc", 0, "Y0")}, {})}
        self.assertEqual(sc.stale_entries(agreeing, known),
                         [("default", sc.Key(11, 1, "dc", 0, "Y0"))])

    def test_in_a_whole_run_a_class_under_99_5_percent_fails_even_when_every_bit_is_listed(self):
        def run(wrong):
            model = [answer(b, [4.9], 1e-9) for b in range(200)]
            spice = [answer(b, [0.1 if b < wrong else 4.9], 1e-9) for b in range(200)]
            known = {"default": sc.KnownList({sc.Key(11, 1, "tran", b, "Y0")
                                              for b in range(wrong)}, {})}
            results = [sc.compare(cell(), "tran", model, spice)]
            return (sc.verdict(results, known, whole=True)[0],
                    sc.verdict(results, known, whole=False)[0])
        self.assertEqual(run(1), (0, 0))  # 99.5 % agree
        self.assertEqual(run(2), (1, 0))  # 99.0 %

    def test_history_dependent_steps_are_counted_apart_and_must_agree_on_99_percent(self):
        # 900 steps of bytes answered alike wherever they come, and 100 steps of byte 1000
        # that the model answers high and low by turns: those are the history-dependent ones.
        def run(wrong):
            model = [answer(b, [4.9], 1e-9) for b in range(900)]
            model += [answer(1000, [4.9 if k % 2 else 0.1], 1e-9) for k in range(100)]
            spice = [answer(a.input, list(a.volts), 1e-9) for a in model]
            for k in range(wrong):
                spice[900 + k] = answer(1000, [4.9 - spice[900 + k].volts[0]], 1e-9)
            known = {"default": sc.KnownList({sc.Key(11, 1, "tran", 900 + k, "Y0")
                                              for k in range(wrong)}, {})}
            result = sc.compare(cell(), "tran", model, spice)
            return ((result.history_compared, result.history_agreed),
                    sc.verdict([result], known, whole=True)[0])
        self.assertEqual(run(1), ((100, 99), 0))  # 99 % of them, 99.9 % pooled
        self.assertEqual(run(2), ((100, 98), 1))  # 98 %, though 99.8 % pooled
        # An operating point has no history.
        dc = sc.compare(cell(), "dc", [answer(1, [4.9], 1e-9), answer(1, [0.1], 1e-9)],
                        [answer(1, [4.9], 1e-9), answer(1, [0.1], 1e-9)])
        self.assertEqual(dc.history_compared, 0)


class KnownListFile(unittest.TestCase):
    def test_written_list_reads_back_with_its_causes_and_keeps_what_was_not_checked(self):
        results = [sc.compare(cell(), "dc", [answer(1, [4.9], 1e-9)], [answer(1, [0.1], 1e-9)]),
                   sc.compare(cell(), "tran", [answer(1, [4.9], 1e-9)], [answer(1, [0.1], 1e-9)],
                              set_name="low-supply")]
        before = {"default": sc.KnownList({sc.Key(11, 7, "dc", 3, "pass")},
                                          {(11, 1): "a reason", (11, 7, "dc"): "another"}),
                  "hot-chip": sc.KnownList({sc.Key(12, 4, "tran", 9, "Y0")},
                                           {(12, 4, "tran"): "hot"})}
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "known.txt"
            sc.write_known(path, results, before)
            lists = sc.read_known(path)
        self.assertEqual(lists["default"].keys,
                         {sc.Key(11, 1, "dc", 0, "Y0"), sc.Key(11, 7, "dc", 3, "pass")})
        self.assertEqual(lists["default"].causes,
                         {(11, 1, "dc"): "a reason", (11, 7, "dc"): "another"})
        self.assertEqual(lists["low-supply"].keys, {sc.Key(11, 1, "tran", 0, "Y0")})
        self.assertTrue(lists["low-supply"].causes[(11, 1, "tran")].startswith("unexplained"))
        self.assertEqual(lists["hot-chip"].causes, {(12, 4, "tran"): "hot"})

    def test_lines_before_any_set_belong_to_the_default_and_a_cause_may_name_its_run(self):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "known.txt"
            path.write_text("cause 11 1 both runs\n11 1 dc 0 Y0\nset weak-bridge\n"
                            "cause 11 2 tran only the transient\n11 2 tran 5 pass\n")
            lists = sc.read_known(path)
        self.assertEqual(lists["default"].written_cause(11, 1, "tran"), "both runs")
        self.assertEqual(lists["weak-bridge"].written_cause(11, 2, "tran"), "only the transient")
        self.assertIsNone(lists["weak-bridge"].written_cause(11, 2, "dc"))

    def test_malformed_lines_are_refused_with_their_line_number(self):
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "known.txt"
            for text in ("11 1 dc 0\n", "11 1 ac 0 Y0\n", "x 1 dc 0 Y0\n", "cause 11\n",
                         "set lukewarm\n"):
                path.write_text("# fine\n\n" + text)
                with self.assertRaisesRegex(sc.CheckError, ":3:"):
                    sc.read_known(path)


class Subset(unittest.TestCase):
    def test_every_reference_one_cell_per_class_and_the_known_cells(self):
        cells = [sc.CellInfo(12, "NA2", k, cls, seq, 2, 1, "x") for k, cls, seq in
                 [(0, 0, False), (1, 4, False), (2, 4, False), (3, 4, True), (4, 4, True),
                  (5, 4, True)]]
        cells += [sc.CellInfo(11, "NA2", k, cls, False, 2, 1, "x") for k, cls in
                  [(0, 0), (1, 2), (2, 3), (3, 2), (4, 3)]]
        known = sc.KnownList({sc.Key(12, 5, "tran", 3, "Y0")}, {})
        chosen = [(c.circuit, c.cell) for c in sc.representative(cells, known)]
        self.assertEqual(chosen, [(12, 0), (12, 1), (12, 3), (12, 5), (11, 0), (11, 1), (11, 2)])

    def test_off_the_default_every_reference_and_a_few_cells_of_cb1_and_na2(self):
        cells = [sc.CellInfo(0, "NO42", k, cls, False, 4, 1, "x") for k, cls in
                 [(0, 0), (1, 2), (2, 3)]]
        cells += [sc.CellInfo(15, "CB1", k, cls, False, 4, 2, "x") for k, cls in
                  [(0, 0), (1, 2), (2, 2), (3, 3), (4, 3)]]
        cells += [sc.CellInfo(12, "NA2", k, cls, seq, 2, 1, "x") for k, cls, seq in
                  [(0, 0, False), (1, 4, False), (2, 4, True), (3, 4, True)]]
        chosen = [(c.circuit, c.cell) for c in sc.sampled(cells)]
        self.assertEqual(chosen, [(0, 0), (15, 0), (15, 1), (15, 3), (12, 0), (12, 2)])


DC_DECK = "kerbit circuit 14 IN1 cell 0 reference (dc)\nv1 a 0 5\n"
TRAN_DECK = "kerbit circuit 14 IN1 cell 0 reference (transient)\nv1 a 0 5\n"


def fake_ngspice(folder, printed, data):
    """A stand-in for ngspice -b: prints `printed` and writes `data` as tran.data."""
    (folder / "printed.txt").write_text(printed)
    (folder / "data.txt").write_text(data)
    program = folder / "ngspice"
    program.write_text(f"#!/bin/sh\ncat '{folder}/printed.txt'\n"
                       f"cp '{folder}/data.txt' tran.data\n")
    program.chmod(0o755)
    return str(program)


class NgspiceCacheFile(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="ngspice-cache-"))
        self.addCleanup(shutil.rmtree, self.folder)
        self.path = self.folder / "results.jsonl.xz"

    def test_an_entry_reads_back_keyed_by_the_whole_deck_and_the_version(self):
        cache = ngspice_cache.NgspiceCache(self.path, "** ngspice-39")
        cache.put(DC_DECK, DC_PRINTED, "")
        cache.write(keep_unused=False)
        again = ngspice_cache.NgspiceCache(self.path, "** ngspice-39")
        printed, data = again.get(DC_DECK)
        # What the check reads, the same; ngspice's notes and errors left out.
        self.assertEqual(sc.parse_dc_output(printed, [0, 1, 2], 1),
                         sc.parse_dc_output(DC_PRINTED, [0, 1, 2], 1))
        self.assertNotIn("Error", printed)
        self.assertEqual(data, "")
        self.assertIsNone(again.get(DC_DECK + " "), "a deck changed in one byte misses")
        other = ngspice_cache.NgspiceCache(self.path, "** ngspice-40")
        self.assertIsNone(other.get(DC_DECK), "another ngspice misses")
        self.assertEqual((again.hits, again.misses), (1, 1))

    def test_a_refresh_keeps_what_the_run_used_and_a_restricted_one_keeps_the_rest(self):
        cache = ngspice_cache.NgspiceCache(self.path, "v")
        cache.put(DC_DECK, DC_PRINTED, "")
        cache.put(TRAN_DECK, "", TRAN_DATA)
        cache.write(keep_unused=False)
        for keep_unused, expected in ((True, 2), (False, 1)):
            run = ngspice_cache.NgspiceCache(self.path, "v")
            run.get(TRAN_DECK)
            run.write(keep_unused=keep_unused)
            self.assertEqual(len(ngspice_cache.NgspiceCache(self.path, "v").entries), expected)
        self.assertEqual(os.listdir(self.folder), ["results.jsonl.xz"], "no temporary left")

    def test_a_damaged_file_is_refused_with_its_name(self):
        for content in (b"not xz at all", lzma.compress(b'{"key": "k"}\n')):
            self.path.write_bytes(content)
            with self.assertRaisesRegex(ngspice_cache.CacheError, str(self.path)):
                ngspice_cache.NgspiceCache(self.path, "v")

    def test_the_spot_check_runs_ngspice_again_and_finds_a_cache_that_differs(self):
        ngspice = fake_ngspice(self.folder, DC_PRINTED, TRAN_DATA)
        cache = ngspice_cache.NgspiceCache(self.path, "v")
        runner = sc.CachedNgspice(ngspice, cache)
        self.assertEqual(runner.results(TRAN_DECK), (DC_PRINTED, TRAN_DATA))  # a miss: run
        self.assertEqual(runner.results(TRAN_DECK)[1], TRAN_DATA)  # a hit
        self.assertEqual(runner.spot_check(1), [])
        cache.entries[cache.key(TRAN_DECK)]["data"] = TRAN_DATA.replace("5.0e+00", "4.0e+00")
        problems = runner.spot_check(1)
        self.assertEqual(len(problems), 1)
        self.assertIn("IN1 cell 0 reference (transient)", problems[0])


if __name__ == "__main__":
    unittest.main()
