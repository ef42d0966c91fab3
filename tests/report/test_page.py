"""report.html in a real browser: self-contained, one mark per matrix cell, every name on the
page, the chip map's hover texts. One browser start serves every page of the module."""

import os
import unittest

import browser
import harness
import reports


def defect_names(circuit: int):
    return [name for _, name in reports.listing(circuit, saf=False)]


class PageInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = harness.Folder("report-page-")
        # Circuit 16 (five inputs, two outputs, 63 defects) with 32 vectors: one mark each.
        # Circuit 11 (two inputs, one output, 9 defects) with 100 vectors: grouped by 2.
        cls.pages = {}
        for circuit, inputs, outputs, defects, vectors in ((16, 5, 2, 63, 32),
                                                           (11, 2, 1, 9, 100)):
            files = []
            for method, seed in (("voltage", 1), ("current", 2)):
                text = reports.synthetic_result(inputs, outputs, defects, vectors, seed,
                                                   circuit=circuit)
                # Both files must hold the same vectors: take the voltage file's.
                if files:
                    head = open(files[0]).read().split(".TABLE")[0]
                    text = head + ".TABLE" + text.split(".TABLE")[1]
                files.append(cls.folder.write(f"{circuit}-{method}.tst", text))
            out = cls.folder.path(f"out-{circuit}")
            result = reports.report(["--circuit", str(circuit), "--voltage", files[0],
                                     "--current", files[1], "--output", out, "--quiet"])
            if result.status != 0:
                raise AssertionError(result.describe())
            cls.pages[circuit] = (os.path.join(out, "report.html"), vectors, defects)
        # A comparison of the two circuit 16 files, and a campaign of one chip: the other
        # pages kerbitreport writes.
        compare = cls.folder.path("compare")
        result = reports.report(["--circuit", "16", "--compare",
                                 "1=" + cls.folder.path("16-voltage.tst"),
                                 "2=" + cls.folder.path("16-current.tst"),
                                 "--output", compare, "--quiet"])
        if result.status != 0:
            raise AssertionError(result.describe())
        cls.pages["compare"] = (os.path.join(compare, "index.html"), 0, 0)
        campaign = cls.folder.path("campaign")
        os.makedirs(os.path.join(campaign, "chip1"))
        for name, text in (("campaign", "mode per-chip\n"), ("plan", "c11-voltage-all\n"),
                           ("chips", "# kerbitsweep chips 1\nchip1 /dev/kerbit0\n"),
                           ("journal", "done chip1 c11-voltage-all 1.0\n")):
            with open(os.path.join(campaign, name), "w") as file:
                file.write(text)
        with open(cls.folder.path("11-voltage.tst")) as source, open(
                os.path.join(campaign, "chip1", "c11-voltage-all.tst"), "w") as target:
            target.write(source.read())
        result = reports.report(["--campaign", campaign, "--quiet"])
        if result.status != 0:
            raise AssertionError(result.describe())
        cls.pages["campaign"] = (os.path.join(campaign, "reports", "index.html"), 0, 0)
        cls.driver = browser.start()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def open(self, circuit: int):
        page = self.pages[circuit][0]
        self.driver.get(browser.file_url(page))
        return self.driver

    def count(self, selector: str) -> int:
        return self.driver.execute_script(
            "return document.querySelectorAll(arguments[0]).length", selector)

    def test_ungrouped_page(self):
        driver = self.open(16)
        self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [])
        urls = browser.loaded_urls(driver)
        self.assertTrue(urls)
        self.assertEqual([u for u in urls if not u.startswith(("file:", "data:"))], [])
        self.assertEqual(self.count("#matrix rect.mark"), 32 * 63)
        text = driver.execute_script("return document.body.textContent")
        for name in defect_names(16):
            self.assertIn(name, text)
        # Every picture has its legend and its axis labels.
        for picture in ("classes", "matrix", "coverage", "chip"):
            self.assertGreater(self.count(f"#{picture} svg .legend"), 0, picture)
        self.assertGreaterEqual(self.count("#coverage svg text.axis-label"), 2)
        shot = os.path.join(os.environ.get("KERBIT_SCREENSHOT_DIR", self.folder.root),
                            "report-page.png")
        browser.screenshot(driver, shot)
        self.assertTrue(os.path.getsize(shot) > 0)

    def test_new_sections_render_without_console_errors(self):
        driver = self.open(16)
        self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [])
        for section in ("status", "diagnosis", "subsets"):
            self.assertTrue(driver.find_element("css selector", f"#{section}").is_displayed())
        self.assertEqual(self.count("#status tr.defect-status"), 63)
        self.assertGreater(self.count("#subsets p.confirmation"), 0)
        self.assertIn("Confirmed on the chip model",
                      driver.find_element("css selector", "#subsets").text)
        self.assertGreater(self.count("#summary tr#reach-either"), 0)
        # Past 200 vectors the coverage axis is logarithmic: circuit 11's page has 100.
        self.assertNotIn("log scale", driver.find_element("css selector", "#coverage").text)
        for page, sections in (("compare", ("runs", "defects", "venn", "differing", "sweep")),
                               ("campaign", ("split", "chips", "lot", "differs", "reports"))):
            with self.subTest(page=page):
                driver = self.open(page)
                self.assertEqual(
                    [e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [])
                self.assertEqual([u for u in browser.loaded_urls(driver)
                                  if not u.startswith(("file:", "data:"))], [])
                for section in sections:
                    self.assertTrue(
                        driver.find_element("css selector", f"#{section}").is_displayed(),
                        section)
        self.assertEqual(self.count("#lot rect.lot"), 9)
        self.driver.get(browser.file_url(self.folder.path("campaign/reports/chip1/c11/"
                                                          "report.html")))
        self.assertEqual([e for e in self.driver.get_log("browser")
                          if e["level"] == "SEVERE"], [])

    def test_chip_map_hover_names_the_cell(self):
        self.open(16)
        hovers = self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#chip rect.chip')).map("
            "r => r.querySelector('title').textContent)")
        for name in defect_names(16):
            self.assertTrue(any(h.startswith(name + " (") for h in hovers), name)
        self.assertIn("A/B (short, cell 1): ", "\n".join(hovers))
        # The whole chip: 564 cells in both blocks.
        self.assertEqual(len(hovers), 564)

    def test_grouped_page(self):
        driver = self.open(11)
        self.assertEqual([e for e in driver.get_log("browser") if e["level"] == "SEVERE"], [])
        self.assertEqual([u for u in browser.loaded_urls(driver)
                          if not u.startswith(("file:", "data:"))], [])
        self.assertEqual(self.count("#matrix rect.mark"), 50 * 9)
        self.assertIn("grouped by 2", driver.find_element("css selector", "#matrix p").text)
        text = driver.execute_script("return document.body.textContent")
        for name in defect_names(11):
            self.assertIn(name, text)


if __name__ == "__main__":
    unittest.main()
