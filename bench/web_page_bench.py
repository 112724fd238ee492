#!/usr/bin/python3
"""vantrel-scpi --simulation --http measured with Debian's headless Chromium
(Selenium, chromedriver) on loopback: the welcome page's first paint, how
often its readings change on the page, and the server's CPU time per open
page against a raw socket client asking what a page asks (EA0 to EA7 twice
a second). Stops by itself (about a minute).
  bench/web_page_bench.py BUILD_DIR      (build/dev)"""
import os
import shutil
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
from server_support import Server  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service as DriverService  # noqa: E402

build = sys.argv[1] if len(sys.argv) > 1 else "build/dev"
program = os.path.join(build, "server", "vantrel-scpi")
WINDOW = 10.0  # the clock tick is 10 ms: a cost below 1 ms/s reads as 0
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def browser():
    profile = tempfile.mkdtemp(prefix="vantrel-web-bench-")
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--user-data-dir={profile}"):
        options.add_argument(argument)
    options.binary_location = shutil.which("chromium")
    return webdriver.Chrome(service=DriverService(shutil.which("chromedriver")), options=options), profile


def server_cost(server, seconds=WINDOW):
    start = cpu_seconds(server.process.pid)
    time.sleep(seconds)
    return (cpu_seconds(server.process.pid) - start) / seconds * 1000  # ms of CPU per second


with Server(program, "--http", "0") as server:
    port = int(server.wait_log(r"HTTP sur 127\.0\.0\.1:(\d+)").group(1))
    url = f"http://127.0.0.1:{port}/"
    idle = server_cost(server)
    print(f"server idle: {idle:.2f} ms CPU/s")

    opened = []
    try:
        paints = []
        for _ in range(5):
            b, profile = browser()
            opened.append((b, profile))
            b.get(url)
            time.sleep(0.5)
            paint = b.execute_script("return performance.getEntriesByName('first-contentful-paint')[0].startTime")
            paints.append(paint)
        paints.sort()
        print(f"first contentful paint: median {paints[2]:.0f} ms, {paints[0]:.0f} to {paints[-1]:.0f} ms (5 pages)")

        page = opened[0][0]
        # Readings fetched, and changes of a noisy input (EA5) on the page.
        page.execute_script("""
            window.changes = 0;
            performance.clearResourceTimings();
            new MutationObserver(() => window.changes++).observe(document.getElementById('EA5'),
                                                                 {childList: true, characterData: true, subtree: true});""")
        time.sleep(WINDOW)
        fetched = page.execute_script(
            "return performance.getEntriesByType('resource').filter(e => e.name.endsWith('/mesures')).length")
        changes = page.execute_script("return window.changes")
        print(f"update rate: {fetched / WINDOW:.2f} readings fetched/s, EA5 changed {changes / WINDOW:.2f} times/s")
        cost = server_cost(server)
        print(f"server with 5 pages open: {cost:.2f} ms CPU/s, {(cost - idle) / 5:.2f} per page")
        for b, profile in opened[1:]:
            b.quit()
            shutil.rmtree(profile, ignore_errors=True)
        opened = opened[:1]
        cost = server_cost(server)
        print(f"server with 1 page open: {cost:.2f} ms CPU/s")
    finally:
        for b, profile in opened:
            b.quit()
            shutil.rmtree(profile, ignore_errors=True)

    # A raw socket client asking what a page asks, twice a second.
    client = socket.create_connection(("127.0.0.1", server.port))
    file = client.makefile("rwb")
    start = cpu_seconds(server.process.pid)
    end = time.monotonic() + WINDOW
    while time.monotonic() < end:
        file.write(b"MEAS:VOLT:DC? (@0:7);:VOLT:RANG? (@0:7);:SOUR1:VOLT?;:SOUR2:VOLT?;:SYST:ERR?\n")
        file.flush()
        file.readline()
        time.sleep(0.5)
    scpi = (cpu_seconds(server.process.pid) - start) / WINDOW * 1000
    print(f"server with 1 SCPI client asking the same twice a second: {scpi:.2f} ms CPU/s, {scpi - idle:.2f} for it")
    client.close()
