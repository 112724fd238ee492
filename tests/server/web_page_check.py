#!/usr/bin/python3
"""vantrel-scpi --simulation --http in Debian's headless Chromium, driven by
Selenium and chromedriver, on loopback: the welcome page in French, a
screenshot, EA0 following SA1 through the simulated card's loopback when a
raw socket client sets it, that client among the server's clients, and
nothing fetched from elsewhere. With --web-control, a send from the page's
form read back by vantrel-acq, and the control's refusals.
  web_page_check.py VANTREL_SCPI VANTREL_ACQ SCREENSHOT"""
import base64
import os
import re
import shutil
import subprocess
import urllib.error
import urllib.request
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from server_support import DEADLINE, Server  # noqa: E402

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service as DriverService
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:
    print("SKIP: python3-selenium is not installed (scripts/setup-debian)", file=sys.stderr)
    sys.exit(77)

program, acq, screenshot = sys.argv[1], sys.argv[2], sys.argv[3]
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
                return float(browser.find_element(By.ID, name).text.replace(",", "."))
            except ValueError:
                return None

        def near(name, value):
            """Within a code of the card's 12 bits over 20 V."""
            shown = volts(name)
            return shown is not None and abs(shown - value) < 0.01

        check("EA0 shown at 0 V", eventually(lambda: near("EA0", 0.0)), volts("EA0"))
        shown = (browser.find_element(By.ID, "EA0").text, browser.find_element(By.ID, "EA0-gamme").text)
        check("volts with the decimal comma, the range whole", shown == ("0,000", "10"), shown)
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
        check("no control without --web-control", not browser.find_elements(By.ID, "commande"))

    secrets = tempfile.NamedTemporaryFile("w", prefix="vantrel-web-", delete=False)
    secrets.write("technicien:s3cret-de-test\n")
    secrets.close()
    os.chmod(secrets.name, 0o600)
    with Server(program, "--http", "0", "--web-control", secrets.name) as server:
        http_port = int(server.wait_log(r"HTTP sur 127\.0\.0\.1:(\d+)").group(1))
        origin = f"http://127.0.0.1:{http_port}"
        browser.get(origin + "/")
        unlabelled = browser.execute_script(
            "return [...document.querySelectorAll('input, select')]"
            ".filter(e => !document.querySelector(`label[for='${e.id}']`)).map(e => e.id || e.outerHTML)")
        check("every field labelled", unlabelled == [], unlabelled)
        browser.find_element(By.ID, "utilisateur").send_keys("technicien")
        browser.find_element(By.ID, "mot-de-passe").send_keys("s3cret-de-test")
        browser.find_element(By.ID, "volts").send_keys("2")
        browser.find_element(By.ID, "envoyer").click()
        reply = lambda: browser.find_element(By.ID, "reponse").text  # noqa: E731
        check("the page's send accepted", eventually(lambda: reply() == "SA1 réglée"), reply())
        read = subprocess.run([acq, "--simulation", "read", "EA0"], capture_output=True, text=True,
                              timeout=DEADLINE, env=dict(os.environ, XDG_RUNTIME_DIR=server.runtime))
        found = re.search(r"X=(-?[0-9]+(?:[.,][0-9]+)?) V", read.stdout)
        ea0 = float(found.group(1).replace(",", ".")) if found else None
        check("vantrel-acq reads the send back on EA0", ea0 is not None and abs(ea0 - 2.0) < 0.01,
              read.stdout + read.stderr)
        # Beyond the family's bounds: refused by the session, said on the page.
        browser.find_element(By.ID, "volts").clear()
        # From the keyboard: Enter in the field sends.
        browser.find_element(By.ID, "volts").send_keys("25" + Keys.ENTER)
        check("out of bounds refused", eventually(lambda: reply().startswith("refusé : -222")), reply())
        token = browser.find_element(By.CSS_SELECTOR, 'meta[name="jeton"]').get_attribute("content")

        good = "Basic " + base64.b64encode(b"technicien:s3cret-de-test").decode()

        def post(headers):
            request = urllib.request.Request(origin + "/commande", data=b"sortie=SA1&volts=1", method="POST",
                                             headers=headers)
            try:
                with urllib.request.urlopen(request, timeout=DEADLINE) as response:
                    return response.status
            except urllib.error.HTTPError as error:
                return error.code

        base = {"Origin": origin, "X-Jeton": token, "Authorization": good}
        cases = [
            ("everything right", {}, 200),
            ("no credentials", {"Authorization": None}, 401),
            ("a wrong password", {"Authorization": "Basic " + base64.b64encode(b"technicien:x").decode()}, 401),
            ("a cross-site POST", {"Origin": "http://evil.example"}, 403),
            ("no Origin", {"Origin": None}, 403),
            ("no token", {"X-Jeton": None}, 403),
            ("a wrong token", {"X-Jeton": "0" * len(token)}, 403),
        ]
        for what, change, expected in cases:
            headers = {k: v for k, v in {**base, **change}.items() if v is not None}
            status = post(headers)
            check(f"control with {what}: {expected}", status == expected, status)
    os.unlink(secrets.name)
finally:
    if browser:
        browser.quit()
    shutil.rmtree(profile, ignore_errors=True)

if failures:
    print(f"{len(failures)} failure(s): " + "; ".join(failures), file=sys.stderr)
    sys.exit(1)
print(f"page: EA0 follows SA1, screenshot in {screenshot}")
