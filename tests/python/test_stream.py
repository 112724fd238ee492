"""Streams: every tick taken reaches the reader, in order, however slow it is."""
import time

import numpy as np

import vantrel


def test_a_stream_hands_over_every_tick_in_order():
    with vantrel.Card(simulation=True) as card:
        stream = card.stream([2, 6], 0.001, block=40, count=300)
        blocks = list(stream)
    rows = np.concatenate(blocks)
    assert rows.shape == (300, 2) and stream.ticks == 300 and stream.samples == 600
    assert all(b.shape == (40, 2) for b in blocks[:-1]) and blocks[-1].shape == (300 % 40, 2)
    assert (rows[:, 0] == 5.0).all()
    # EA6 ramps up 2 V/s, wrapping every 10 s: at most one step down.
    assert np.count_nonzero(np.diff(rows[:, 1]) < 0) <= 1, rows[:, 1]


def test_a_slow_reader_loses_no_tick_and_holds_the_acquisition_back():
    with vantrel.Card(simulation=True) as card:
        with card.stream(2, 0.001, block=10, buffer=2, raw=True, count=200) as stream:
            rows = 0
            for block in stream:
                rows += len(block)
                time.sleep(0.05)  # five times the block's 10 ms
    assert rows == stream.ticks == 200
    # About 800 of the 1000 slots of the reader's second are passed over
    # while the full queue holds the acquisition back; unbounded, none.
    assert stream.skipped >= 200, f"{stream.skipped} skipped: the queue did not hold the acquisition back"


def test_a_stream_closed_early_ends_its_iteration():
    with vantrel.Card(simulation=True) as card:
        stream = card.stream(2, 0.001, block=5)
        first = next(stream)
        stream.close()
        left = sum(len(b) for b in stream)
    assert first.shape == (5, 1) and left <= 16 * 5
