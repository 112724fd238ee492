"""Outputs: the bounds, the reservations and the resets of the family."""
import os
import signal
import subprocess
import time

import pytest

import vantrel
from conftest import DEADLINE, started, until

ACQ = os.environ.get("VANTREL_ACQ", "vantrel-acq")


def sa1_volts():
    with vantrel.Card(simulation=True, hold=True) as card:
        return card.read(0)[0, 0]


@pytest.mark.parametrize("hold, left", [(False, 0.0), (True, 2.5)])
def test_leaving_the_with_block_resets_what_was_driven_unless_held(hold, left):
    with vantrel.Card(simulation=True, hold=hold) as card:
        card.send("SA1", 2.5)
        assert card.read(0)[0, 0] == 2.5
    assert sa1_volts() == left


def test_an_exception_leaving_the_block_still_resets():
    with pytest.raises(RuntimeError):
        with vantrel.Card(simulation=True) as card:
            card.send(1, code=0xA00)
            raise RuntimeError("fin")
    assert sa1_volts() == 0.0


def test_only_the_outputs_driven_are_reset():
    with vantrel.Card(simulation=True, hold=True) as other:
        other.send("SA2", -2.5)
    with vantrel.Card(simulation=True) as card:
        card.send("SA1", 1.0)
    with vantrel.Card(simulation=True, hold=True) as card:
        assert list(card.read([0, 1])[0]) == [0.0, -2.5]


@pytest.mark.parametrize("send, message", [
    (lambda c: c.send("SA1", 10.0), "send : valeur : « 10V »"),
    (lambda c: c.send("SA1", -10.01), "« -10.01V »"),
    (lambda c: c.send("SA1", float("nan")), "send : valeur"),
    (lambda c: c.send("SA1", code=0x1000), "« 0x1000 » hors de 0x000 à 0xFFF"),
    (lambda c: c.send("SA1", code=-1), "hors de 0x000 à 0xFFF"),
    (lambda c: c.send("SA3", 1.0), "« SA3 » n'est pas une sortie (SA1 ou SA2)"),
])
def test_a_send_out_of_bounds_is_refused_and_sends_nothing(send, message):
    with vantrel.Card(simulation=True) as card:
        with pytest.raises(vantrel.ValueRefused) as refusal:
            send(card)
        assert message in str(refusal.value) and isinstance(refusal.value, ValueError)
        assert card.read(0)[0, 0] == 0.0


def test_the_bounds_themselves_are_sent():
    with vantrel.Card(simulation=True) as card:
        for volts, code in [(-10.0, 0), (9.995, 0xFFF), (2.5, 0xA00)]:
            card.send("SA2", volts)
            assert card.read(1, raw=True)[0, 0] == code


def test_a_send_to_an_output_another_program_reserved_is_refused():
    wave = started([ACQ, "--simulation", "wave", "SA1", "dc", "--offset", "2.5V", "--duration", "30s"])
    try:
        with vantrel.Card(simulation=True) as card:
            def refused():
                try:
                    card.send("SA1", 2.5)
                    return False
                except vantrel.OutputReserved as refusal:
                    assert f"SA1 est réservée par vantrel-acq (pid {wave.pid})" in str(refusal)
                    return True
            until(refused, "the waveform never reserved SA1")
            card.send("SA2", 2.5)  # the other output is free
            assert list(card.read([0, 1])[0]) == [2.5, 2.5]
    finally:
        wave.send_signal(signal.SIGTERM)
        wave.communicate(timeout=DEADLINE)


def test_a_wave_reserves_its_output_and_resets_it_at_its_end():
    with vantrel.Card(simulation=True) as card:
        with card.wave("SA1", "dc", offset=-2.5) as wave:
            until(lambda: card.read(0)[0, 0] == -2.5, "the waveform never reached SA1")
            other = subprocess.run([ACQ, "--simulation", "send", "SA1", "1V"], capture_output=True, text=True,
                                   timeout=DEADLINE)
            assert other.returncode == 1 and "SA1 est réservée par" in other.stderr, other
        assert not wave.running and wave.updates > 0
        assert card.read(0)[0, 0] == 0.0


def test_a_wave_the_family_refuses_is_refused_before_it_starts():
    with vantrel.Card(simulation=True) as card:
        with pytest.raises(vantrel.ValueRefused) as refusal:
            card.wave("SA1", "sine", frequency=999.0, amplitude=1.0)
        assert "500 Hz" in str(refusal.value)
        with pytest.raises(vantrel.ValueRefused):
            card.wave("SA1", "sine", frequency=1.0, amplitude=12.0)


def test_a_card_kept_by_another_process_is_said_busy():
    holder = started([os.environ["VANTREL_CARD_HOLDER"]], ready="tenue")
    try:
        with vantrel.Card(simulation=True) as card:
            start = time.monotonic()
            with pytest.raises(vantrel.CardBusy, match="La carte est occupée par un autre programme"):
                card.read(2)
            assert time.monotonic() - start < DEADLINE
    finally:
        holder.communicate(timeout=DEADLINE)
    with vantrel.Card(simulation=True) as card:
        assert card.read(2)[0, 0] == 5.0
