"""Readings in threads side by side (the GIL is released while the decoders walk), and Ctrl-C
between batches."""

import os
import signal
import threading

import numpy as np
import pytest

import pssift
from conftest import TESTS

SAMPLE = os.path.join(TESTS, "data", "samples", "mpeg2_ffmpeg_dvd_multi.vob")


def test_two_readings_in_threads_equal_one_alone():
    alone = pssift.read(SAMPLE, "check_units")
    results = [None, None]

    def work(i):
        results[i] = pssift.read(SAMPLE, "check_units", batch_rows=100)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for result in results:
        for name, values in alone.items():
            np.testing.assert_array_equal(result[name], values)


def test_ctrl_c_stops_between_batches():
    seen = 0
    with pytest.raises(KeyboardInterrupt):
        for _table, _columns in pssift.batches(SAMPLE, batch_rows=10):
            seen += 1
            if seen == 3:
                os.kill(os.getpid(), signal.SIGINT)
    assert 3 <= seen < 10
