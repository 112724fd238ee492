#!/usr/bin/python3
"""vantrel-scpi --simulation --http in Debian's headless Chromium, driven by
Selenium and chromedriver, on loopback: the welcome page in French, a
screenshot, EA0 following SA1 through the simulated card's loopback when a
raw socket client sets it, that client among the server's clients, and
nothing fetched from elsewhere.
  web_page_check.py VANTREL_SCPI SCREENSHOT"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
except ImportError:
    print("SKIP: python3-selenium is not installed (scripts/setup-debian)", file=sys.stderr)
    sys.exit(77)

program, screenshot = sys.argv[1], sys.argv[2]
driver_path = shutil.which("chromedriver")
if not driver_path or not shutil.which("chromium"):
    print("SKIP: chromium or chromium-driver is not installed (scripts/setup-debian)", file=sys.stderr)
    sys.exit(77)
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print(f"FAIL: {what} {detail}", file=sys.stderr)


def eventually(condition):
    end = time.monotonic() + DEADLINE
    while True:
        result = condition()
        if result or time.monotonic() > end:
            return result
        time.sleep(0.1)


profile = tempfile.mkdtemp(prefix="vantrel-web-check-")
options = webdriver.ChromeOptions()
for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 f"--user-data-dir={profile}", "--window-size=1000,1400", "--lang=fr-FR"):
    options.add_argument(argument)
options.binary_location = shutil.which("chromium")
browser = None
try:
    with Server(program, "--http", "0") as server:
        http_port = int(server.wait_log(r"HTTP sur 127\.0\.0\.1:(\d+)").group(1))
        browser = webdriver.Chrome(service=DriverService(driver_path), options=options)
        browser.set_page_load_timeout(DEADLINE)
        browser.get(f"http://127.0.0.1:{http_port}/")
        check("page in French", browser.find_element(By.TAG_NAME, "html").get_attribute("lang") == "fr")
        def volts(name):
            try:
                return float(browser.find_element(By.ID, name).text)
            except ValueError:
                return None

        def near(name, value):
            """Within a code of the card's 12 bits over 20 V."""
            shown = volts(name)
            return shown is not None and abs(shown - value) < 0.01

        check("EA0 shown at 0 V", eventually(lambda: near("EA0", 0.0)), volts("EA0"))
        check("EA0 announced to screen readers",
              browser.find_element(By.ID, "EA0").get_attribute("aria-live") == "polite")
        client = server.connect()
        client.send("SOUR1:VOLT 1.5\n")
        check("EA0 follows SA1 on the page", eventually(lambda: near("EA0", 1.5)), volts("EA0"))
        check("SA1 shown", eventually(lambda: near("SA1", 1.5)), volts("SA1"))
        clients = lambda: browser.find_element(By.ID, "clients").text  # noqa: E731
        check("the client listed", eventually(lambda: "127.0.0.1:" in clients()), clients())
        # Everything the page loaded came from the server itself.
        origins = browser.execute_script(
            "return performance.getEntriesByType('resource').map(e => new URL(e.name).origin)")
        check("nothing from elsewhere", set(origins) <= {f"http://127.0.0.1:{http_port}"}, origins)
        browser.save_screenshot(screenshot)
        check("screenshot", os.path.getsize(screenshot) > 1000)
finally:
    if browser:
        browser.quit()
    shutil.rmtree(profile, ignore_errors=True)

if failures:
    print(f"{len(failures)} failure(s): " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"page: EA0 follows SA1, screenshot in {screenshot}")
