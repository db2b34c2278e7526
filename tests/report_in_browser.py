"""resdump report as a browser shows it, in headless Chromium driven by Selenium: the index of a
generated archive (a damaged file, a duplicate, an outlier, a gap) loads without a console
error, its counts are the catalogue's, the search box narrows the table to the file named, a
click on the jitter heading orders the rows by it, a row's link opens the file's page with its
curve, and the printed PDF's first page is the summary.

usage: report_in_browser.py RESDUMP MAKE_EXAMPLE [SCREENSHOT.png]
Exits with 77 (skipped) where Chromium, its driver, Selenium or pdftotext is missing.
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    webdriver = None

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
PDFTOTEXT = shutil.which("pdftotext")
RESDUMP = MAKE_EXAMPLE = SCREENSHOT = None


def browser_options():
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--window-size=1400,1000", "--allow-file-access-from-files"):
        options.add_argument(argument)
    options.binary_location = CHROMIUM
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return options


class ReportInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="report-browser-")
        archive = os.path.join(cls.folder, "archive")
        # A lot of 80, unit 3 high in a decade, unit 5 with a gap; a copy, a cut file, a text:
        # more rows than the screen draws at once.
        subprocess.run([MAKE_EXAMPLE, "archive", "--lot", "80", "--seed", "7", "--outlier", "3",
                        "--gap", "5"], check=True, cwd=cls.folder)
        os.makedirs(os.path.join(archive, "old"))
        shutil.copy(os.path.join(archive, "UNIT0002.RES"),
                    os.path.join(archive, "old", "COPY.RES"))
        with open(os.path.join(archive, "UNIT0004.RES"), "rb") as f:
            whole = f.read()
        with open(os.path.join(archive, "CUT.RES"), "wb") as f:
            f.write(whole[:3000])
        with open(os.path.join(archive, "README.RES"), "w") as f:
            f.write("not a measurement\n")
        cls.report = os.path.join(cls.folder, "report")
        subprocess.run([RESDUMP, "report", "archive", "-o", cls.report, "-q"], check=True,
                       cwd=cls.folder)
        catalogue = os.path.join(cls.folder, "archive.csv")
        subprocess.run([RESDUMP, "catalog", "archive", "-o", catalogue, "-q"], check=True,
                       cwd=cls.folder)
        with open(catalogue, newline="") as f:
            cls.rows = list(csv.DictReader(f))
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=browser_options())

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.folder)

    def open_index(self):
        self.driver.get("file://" + os.path.join(self.report, "index.html"))
        WebDriverWait(self.driver, 10).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "#files-body tr:not(.spacer)"))

    def table_rows(self):
        """The rows drawn, each as the texts of its cells."""
        return self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#files-body tr:not(.spacer)'))"
            ".map(r => Array.from(r.cells).map(c => c.textContent));")

    def scroll_to_end(self):
        self.driver.execute_script(
            "const s = document.getElementById('files-scroll'); s.scrollTop = s.scrollHeight;")
        WebDriverWait(self.driver, 10).until(
            lambda d: d.execute_script(
                "const b = document.querySelectorAll('#files-body tr.spacer');"
                "return b[b.length - 1].getBoundingClientRect().height < 1;"))

    def headings(self):
        return [b.text for b in self.driver.find_elements(By.CSS_SELECTOR, "#files-head button")]

    def test_the_index_loads_without_errors_and_counts_as_the_catalogue(self):
        self.open_index()
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])
        counts = dict(self.driver.execute_script(
            "return Array.from(document.querySelectorAll('#counts tr'))"
            ".map(r => [r.cells[0].textContent, Number(r.cells[1].textContent)]);"))
        rows = self.rows
        ok = sum(r["translation"] == "accepted" for r in rows)
        foreign = sum(r["not_result_file"] != "" for r in rows)
        self.assertEqual(counts["files"], len(rows))
        self.assertEqual(counts["ok"], ok)
        self.assertEqual(counts["damaged"], len(rows) - ok - foreign)
        self.assertEqual(counts["not result files"], foreign)
        self.assertEqual(counts["duplicates"], sum(r["duplicate_of"] != "" for r in rows))
        self.assertEqual(counts["with gaps or notes"], sum(r["gaps"] not in ("", "0") for r in rows))
        self.assertEqual((counts["damaged"], counts["not result files"], counts["duplicates"],
                          counts["with gaps or notes"]), (1, 1, 1, 1))
        # Only the rows in view are drawn; the table scrolls as far as all of them reach.
        drawn = len(self.table_rows())
        self.assertLess(drawn, len(rows))
        self.assertGreater(drawn, 10)
        height = self.driver.execute_script(
            "return document.querySelector('#files-body').getBoundingClientRect().height /"
            " document.querySelector('#files-body tr:not(.spacer)').getBoundingClientRect()"
            ".height;")
        self.assertAlmostEqual(height, len(rows), delta=1)
        # Printing from the screen (Ctrl+P) draws every row first, and then only those in view.
        self.driver.execute_script("window.dispatchEvent(new Event('beforeprint'));")
        self.assertEqual(len(self.table_rows()), len(rows))
        self.driver.execute_script("window.dispatchEvent(new Event('afterprint'));")
        self.assertEqual(len(self.table_rows()), drawn)
        self.assertEqual(self.driver.find_element(By.ID, "files-count").text,
                         "%d files" % len(rows))
        if SCREENSHOT:
            self.driver.save_screenshot(SCREENSHOT)

    def test_typing_a_name_leaves_its_row_alone(self):
        self.open_index()
        search = self.driver.find_element(By.CSS_SELECTOR, "input[type=search]")
        search.send_keys("UNIT0011")
        paths = [r[0] for r in self.table_rows()]
        self.assertEqual(paths, ["archive/UNIT0011.RES"])
        self.assertEqual(self.driver.find_element(By.ID, "files-count").text,
                         "1 of %d files" % len(self.rows))

    def test_the_jitter_heading_orders_the_rows(self):
        self.open_index()
        column = self.headings().index("jitter")
        # Rows of the same jitter (a copy and its file) stay in the catalogue's order.
        jitter = {r["path"]: float(r["jitter_s"]) for r in self.rows if r["jitter_s"]}
        by_jitter = sorted(jitter, key=lambda p: jitter[p])
        by_jitter_down = sorted(jitter, key=lambda p: -jitter[p])
        unmeasured = [r["path"] for r in self.rows if not r["jitter_s"]]
        button = self.driver.find_elements(By.CSS_SELECTOR, "#files-head button")[column]
        for expected in (by_jitter + unmeasured, by_jitter_down + unmeasured):
            button.click()
            first = [r[0] for r in self.table_rows()]
            self.assertEqual(first, expected[:len(first)])
            self.scroll_to_end()
            last = [r[0] for r in self.table_rows()]
            self.assertEqual(last, expected[-len(last):])
            self.assertEqual(last[-1], expected[-1])

    def test_a_rows_link_opens_its_page_with_its_curve(self):
        self.open_index()
        link = self.driver.find_element(By.LINK_TEXT, "archive/UNIT0003.RES")
        link.click()
        WebDriverWait(self.driver, 10).until(lambda d: d.find_elements(By.TAG_NAME, "h1"))
        self.assertEqual(self.driver.find_element(By.TAG_NAME, "h1").text, "archive/UNIT0003.RES")
        curve = self.driver.find_element(By.CSS_SELECTOR, ".curve svg")
        self.assertGreater(curve.size["width"], 300)
        self.assertIn("PHASE NOISE 10 MHZ OCXO LOT 7 UNIT 3", curve.text)
        errors = [e for e in self.driver.get_log("browser") if e["level"] == "SEVERE"]
        self.assertEqual(errors, [])

    def test_the_printed_first_page_is_the_summary(self):
        pdf = os.path.join(self.folder, "report.pdf")
        subprocess.run([CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu",
                        "--no-pdf-header-footer", "--print-to-pdf=" + pdf,
                        "file://" + os.path.join(self.report, "index.html")],
                       check=True, capture_output=True, timeout=120)
        first = subprocess.run([PDFTOTEXT, "-f", "1", "-l", "1", "-layout", pdf, "-"],
                               check=True, capture_output=True, text=True).stdout
        self.assertIn("Summary", first)
        self.assertIn("damaged", first)
        self.assertIn("archive/CUT.RES", first)
        self.assertIn("Measurements per month", first)
        self.assertNotIn("UNIT0011", first)
        whole = subprocess.run([PDFTOTEXT, "-layout", pdf, "-"], check=True,
                               capture_output=True, text=True).stdout
        # Printed, the table holds every row, not only those a screen would show.
        for row in self.rows:
            self.assertIn(row["path"], whole)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    RESDUMP, MAKE_EXAMPLE = sys.argv[1:3]
    SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else None
    if webdriver is None or not CHROMIUM or not DRIVER or not PDFTOTEXT:
        print("skipped: needs chromium, chromedriver, python3-selenium and pdftotext")
        sys.exit(SKIPPED)
    unittest.main(argv=sys.argv[:1], verbosity=2)
