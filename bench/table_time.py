"""The time from the start of loading a report's index until its table of files shows, as
headless Chromium's own timeline gives it (the mark "files-table-shown" the page's script sets
once the rows in view are drawn): the median of several loads of the same page.

usage: table_time.py INDEX.html [LOADS]
Needs Debian's chromium, chromium-driver and python3-selenium (for /usr/bin/python3).
"""
import os
import shutil
import statistics
import sys

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.support.ui import WebDriverWait


def main():
    index = os.path.abspath(sys.argv[1])
    loads = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    options = Options()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu",
                     "--window-size=1400,1000"):
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    times = []
    try:
        for _ in range(loads):
            driver.get("about:blank")
            driver.get("file://" + index)
            mark = "return performance.getEntriesByName('files-table-shown').map(m => m.startTime);"
            shown = WebDriverWait(driver, 60).until(lambda d: d.execute_script(mark))
            times.append(shown[0])
        rows = driver.execute_script(
            "return JSON.parse(document.getElementById('report-rows').textContent).rows.length;")
    finally:
        driver.quit()
    print("%d rows, %d bytes: table shown after %.0f ms (median of %d loads; %s)" %
          (rows, os.path.getsize(index), statistics.median(times), loads,
           ", ".join("%.0f" % t for t in times)))


if __name__ == "__main__":
    main()
