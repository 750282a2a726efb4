"""batches() holds a few batches whatever the size of the file: the peak resident memory of a
reading of a ~300 MB stream grows no more than that of a reading of a ~100 MB one (both long
enough for every table to fill whole batches)."""

import os
import subprocess
import sys

import pytest

from conftest import TESTS

SAMPLE = os.path.join(TESTS, "data", "samples", "mpeg2_ffmpeg_dvd_multi.vob")

# Run in a fresh interpreter: the peak resident size after a warm-up reading of the sample,
# then after every batch of the file asked for (all tables and the check), in KiB.
PROBE = r"""
import resource, sys
import pssift
def peak():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
for _ in pssift.batches(sys.argv[2], check=True, tables=pssift.TABLES[:4]):
    pass
before = peak()
rows = 0
for table, columns in pssift.batches(sys.argv[1], check=True, tables=pssift.TABLES[:4]):
    rows += len(next(iter(columns.values())))
print(before, peak(), rows)
"""


def make_stream(path, size):
    """The sample's packs again and again (its end code left out), about size bytes."""
    with open(SAMPLE, "rb") as f:
        data = f.read()
    if data.endswith(b"\x00\x00\x01\xb9"):
        data = data[:-4]
    with open(path, "wb") as f:
        for _ in range(size // len(data) + 1):
            f.write(data)
        f.write(b"\x00\x00\x01\xb9")


def growth(path):
    done = subprocess.run([sys.executable, "-c", PROBE, str(path), SAMPLE], capture_output=True,
                          check=True, env=dict(os.environ))
    before, after, rows = (int(x) for x in done.stdout.split())
    return after - before, rows


@pytest.mark.skipif(os.environ.get("PSSIFT_SANITIZED") == "1",
                    reason="the sanitizers change the sizes measured")
def test_memory_stays_flat(tmp_path):
    middle = tmp_path / "middle.vob"
    big = tmp_path / "big.vob"
    make_stream(middle, 100 << 20)
    middle_growth, middle_rows = growth(middle)
    middle.unlink()
    make_stream(big, 300 << 20)
    big_growth, big_rows = growth(big)
    assert big_rows > 2.5 * middle_rows
    # The batches being filled and handed over (16384 rows of each of six tables) and nothing
    # that grows with the stream.
    assert big_growth < 160 * 1024, (middle_growth, big_growth)
    assert big_growth <= middle_growth + 16 * 1024, (middle_growth, big_growth)
