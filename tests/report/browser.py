"""Headless Chromium driven by Selenium, for the report's page tests and its screenshot.

Runs under Debian's /usr/bin/python3 with chromium, chromium-driver and python3-selenium.
"""

import json
import os
import sys
from typing import List

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

DRIVER = "/usr/bin/chromedriver"


def start(width: int = 1200, height: int = 1600) -> webdriver.Chrome:
    options = webdriver.ChromeOptions()
    options.add_argument("--headless=new")
    options.add_argument("--disable-gpu")
    options.add_argument("--disable-dev-shm-usage")  # containers often have a small /dev/shm
    options.add_argument(f"--window-size={width},{height}")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root otherwise
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(DRIVER), options=options)


def file_url(path: str) -> str:
    return "file://" + os.path.abspath(path)


def loaded_urls(driver: webdriver.Chrome) -> List[str]:
    """Every URL the browser asked for since the last call, from its performance log."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") == "Network.requestWillBeSent":
            urls.append(message["params"]["request"]["url"])
    return urls


def screenshot(driver: webdriver.Chrome, path: str, most: int = 2400) -> None:
    """The page from its top, as tall as it is (at most `most` pixels)."""
    height = driver.execute_script("return document.documentElement.scrollHeight")
    width = driver.get_window_size()["width"]
    driver.set_window_size(width, min(int(height) + 120, most))
    driver.save_screenshot(path)


if __name__ == "__main__":
    # browser.py PAGE PNG: a screenshot of the page.
    page, png = sys.argv[1:3]
    browser = start()
    try:
        browser.get(file_url(page))
        screenshot(browser, png)
    finally:
        browser.quit()
