"""Ctrl-C ends a long read or stream at once, the outputs driven reset."""
import signal
import subprocess
import time

import pytest

import vantrel
from conftest import DEADLINE, python_script, started

SCRIPTS = {
    "stream": """
import vantrel
with vantrel.Card(simulation=True) as card:
    card.send("SA1", 2.5)
    print("prêt", flush=True)
    for block in card.stream([0, 2], 0.001, block=1_000_000):  # one block: 17 min
        pass
""",
    "read": """
import vantrel
card = vantrel.Card(simulation=True)
card.send("SA1", 2.5)
print("prêt", flush=True)
try:
    card.read(0, count=10_000_000, interval=0.001)
except KeyboardInterrupt:
    print("interrompue", card.read(0)[0, 0], flush=True)
    raise
""",
}


@pytest.mark.parametrize("kind", sorted(SCRIPTS))
def test_ctrl_c_ends_it_at_once_and_resets_the_outputs(kind):
    program = started(python_script(SCRIPTS[kind]), ready="prêt")
    time.sleep(0.3)
    program.send_signal(signal.SIGINT)
    try:
        out, err = program.communicate(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        program.kill()
        pytest.fail(f"the {kind} went on {DEADLINE} s after Ctrl-C: {program.communicate()}")
    assert program.returncode != 0 and "KeyboardInterrupt" in err, (out, err)
    if kind == "read":
        assert out.strip() == "interrompue 0.0", out
    with vantrel.Card(simulation=True, hold=True) as card:
        assert card.read(0)[0, 0] == 0.0
