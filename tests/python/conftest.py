"""Each test on a shared simulated card of its own: a private runtime folder,
and a configuration folder of its own (where the card's calibration is
kept), for the module in this process and for every program the test
starts."""
import os
import subprocess
import sys
import time

import pytest

DEADLINE = 10.0 * float(os.environ.get("VANTREL_WAIT_FACTOR", "1"))


@pytest.fixture(autouse=True)
def own_card(tmp_path, monkeypatch):
    folder = tmp_path / "run"
    folder.mkdir(mode=0o700)
    monkeypatch.setenv("XDG_RUNTIME_DIR", str(folder))
    monkeypatch.setenv("XDG_CONFIG_HOME", str(tmp_path / "config"))
    return folder


def started(command, ready=None):
    """A program on the test's card; with ready, once it printed that line."""
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    if ready is not None:
        line = process.stdout.readline()
        assert line.strip() == ready, f"{command} said {line!r}, then: {process.communicate(timeout=DEADLINE)}"
    return process


def until(condition, why):
    """Waits (with its deadline) until condition() is true."""
    end = time.monotonic() + DEADLINE
    while not condition():
        assert time.monotonic() < end, why
        time.sleep(0.02)


def python_script(text):
    return [sys.executable, "-c", text]
