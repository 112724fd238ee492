"""The card's calibration, as vantrel-acq applies it: found when a Card
opens, in the volts read (read, read_into, stream) and sent (send, wave);
the raw counts as the card gives them."""
import os
import re
import subprocess

import numpy as np
import pytest

import vantrel
from conftest import DEADLINE, until

ACQ = os.environ.get("VANTREL_ACQ", "vantrel-acq")
FULL_SCALE = 5.0                 # EA0 read on ±5 V
CODE = 2 * FULL_SCALE / 4096     # a code of that range, in volts
SENT = -4.5                      # the voltage sent to SA1, which feeds EA0
TICKS = 64                       # readings averaged: the card's noise is 0.3 code


def acq(*args, answers=""):
    done = subprocess.run([ACQ, "--simulation", *args], input=answers, capture_output=True, text=True,
                          timeout=DEADLINE)
    assert done.returncode == 0, f"vantrel-acq {' '.join(args)} : {done.stderr}"
    return done.stdout


@pytest.fixture
def card_with_errors():
    """The test's simulated card, off by a few codes as a real card is."""
    acq("card", "--errors", "42")


def calibrate():
    # Enter at every point: the simulated bench sets each voltage itself.
    acq("calibrate", answers="\n" * 40)


def send_volts(card):
    card.send("SA1", SENT)


def wave_dc(card):
    with card.wave("SA1", "dc", offset=SENT, duration=0.01, hold=True) as wave:
        until(lambda: not wave.running, "la forme continue ne finit pas")


def read_volts(card):
    return card.read(0, count=TICKS, range=FULL_SCALE)[:, 0]


def read_into_volts(card):
    return card.read_into(np.zeros(TICKS), 0, range=FULL_SCALE)


def stream_volts(card):
    with card.stream(0, 0.0001, block=TICKS // 4, count=TICKS, range=FULL_SCALE) as stream:
        return np.concatenate([block[:, 0] for block in stream])


SENDS = [send_volts, wave_dc]
READS = [read_volts, read_into_volts, stream_volts]


def ea0_seen(send, read):
    """EA0's volts and raw counts after SA1 was set to SENT."""
    with vantrel.Card(simulation=True) as card:
        send(card)
        return card.calibration, read(card), card.read(0, count=TICKS, range=FULL_SCALE, raw=True)[:, 0]


def test_volts_are_nominal_before_and_true_once_calibrated(card_with_errors):
    for send in SENDS:
        for read in READS:
            standing, volts, counts = ea0_seen(send, read)
            case = f"{send.__name__}, {read.__name__}, non étalonnée"
            assert standing == "sans étalonnage", case
            steps = volts / CODE + 2048
            assert np.all(steps == np.round(steps)), f"{case} : volts hors de l'échelle nominale : {volts[:4]}"
            assert abs(volts.mean() - SENT) > 2 * CODE, f"{case} : carte déjà juste ({volts.mean()} V)"
    calibrate()
    for send in SENDS:
        for read in READS:
            standing, volts, counts = ea0_seen(send, read)
            case = f"{send.__name__}, {read.__name__}, étalonnée"
            assert re.fullmatch(r"étalonnage du \d{4}-\d\d-\d\d, échéance \d{4}-\d\d-\d\d", standing), \
                f"{case} : {standing!r}"
            assert abs(volts.mean() - SENT) <= CODE, f"{case} : EA0 lit {volts.mean()} V pour {SENT} V"
            # The counts stay the card's own, its errors in them.
            assert abs(counts.mean() - (SENT / CODE + 2048)) > 1, f"{case} : comptes corrigés {counts.mean()}"


def test_a_refused_file_warns_why_and_leaves_nominal_volts(card_with_errors):
    store = os.path.join(os.environ["XDG_CONFIG_HOME"], "vantrel", "etalonnage-carte-simulee.json")
    os.makedirs(os.path.dirname(store))
    with open(store, "w", encoding="utf-8") as file:
        file.write("pas du JSON")
    with pytest.warns(UserWarning, match=r"^vantrel : Étalonnage refusé : .*etalonnage-carte-simulee\.json.*"
                                         r" ; volts nominaux\.$"):
        card = vantrel.Card(simulation=True)
    with card:
        assert card.calibration == "sans étalonnage"
        card.send("SA1", SENT)
        steps = read_volts(card) / CODE + 2048
        assert np.all(steps == np.round(steps)), "volts hors de l'échelle nominale"
