"""Readings into arrays, against the simulated card's loopback and fixed inputs."""
import numpy as np
import pytest

import vantrel


@pytest.mark.parametrize("raw, dtype, expected", [
    (False, np.float64, [2.5, 5.0, -2.5, 0.0]),
    (True, np.uint16, [2560, 3072, 1536, 2048]),
])
def test_a_read_has_one_row_per_tick_and_one_column_per_input(raw, dtype, expected):
    with vantrel.Card(simulation=True) as card:
        card.send("SA1", 2.5)
        got = card.read([0, "EA2", 4, 3], count=5, raw=raw)
    assert got.shape == (5, 4) and got.dtype == dtype
    assert (got == np.array(expected, dtype=dtype)).all(), got


def test_a_range_scales_the_volts():
    with vantrel.Card(simulation=True) as card:
        assert card.read("EA4", range=5)[0, 0] == -2.5
        assert card.read(2, range=2.5, raw=True)[0, 0] == 4095  # +5 V clamps


@pytest.mark.parametrize("dtype, expected", [(np.float64, 5.0), (np.uint16, 3072)])
def test_read_into_fills_the_callers_array(dtype, expected):
    array = np.zeros((1000, 2), dtype=dtype)
    with vantrel.Card(simulation=True) as card:
        assert card.read_into(array, [2, 3]) is array
    assert (array[:, 0] == expected).all() and (array[:, 1] == (0.0 if dtype == np.float64 else 2048)).all()


@pytest.mark.parametrize("array, error", [
    (np.zeros((10, 3)), ValueError),
    (np.zeros((10, 2), dtype=np.float32), TypeError),
    (np.zeros((2, 10)).T, ValueError),
])
def test_read_into_refuses_an_array_it_cannot_fill(array, error):
    with vantrel.Card(simulation=True) as card:
        with pytest.raises(error):
            card.read_into(array, [2, 3])


@pytest.mark.parametrize("call, message", [
    (lambda c: c.read(9), "read : entrée : « EA9 » n'est pas une entrée (EA0 à EA7)"),
    (lambda c: c.read([2, 2]), "donne EA2 deux fois"),
    (lambda c: c.read(2, range=3), "n'est pas un calibre (10, 5, 2.5, 1.25 ou 1)"),
    (lambda c: c.read(2, count=0), "doit valoir au moins 1"),
    (lambda c: c.read(2, interval=-1), "n'est pas une durée"),
])
def test_a_read_the_family_refuses_is_refused_with_its_message(call, message):
    with vantrel.Card(simulation=True) as card:
        with pytest.raises(vantrel.ValueRefused) as refusal:
            call(card)
    assert message in str(refusal.value)


def test_a_second_card_in_the_same_program_is_refused():
    with vantrel.Card(simulation=True):
        with pytest.raises(vantrel.CardAlreadyOpen):
            vantrel.Card(simulation=True)
    with vantrel.Card(simulation=True) as card:
        assert card.read(3)[0, 0] == 0.0


def test_other_python_threads_run_while_a_read_waits_for_its_ticks():
    import threading
    import time
    stamps, done = [], threading.Event()

    def beside():
        while not done.is_set():
            stamps.append(time.monotonic())
            time.sleep(0.005)

    with vantrel.Card(simulation=True) as card:
        thread = threading.Thread(target=beside)
        thread.start()
        try:
            start = time.monotonic()
            card.read(2, count=300, interval=0.001)
            end = time.monotonic()
        finally:
            done.set()
            thread.join()
    during = [s for s in stamps if start < s < end]
    assert len(during) >= 2, f"the other thread ran {len(during)} times during the {end - start:.3f} s read"
