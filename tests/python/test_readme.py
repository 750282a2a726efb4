"""The Python example of README.md runs, and its numbers are the packets' bytes."""

import os
import re

from conftest import TESTS

README = os.path.join(os.path.dirname(TESTS), "README.md")
SAMPLE = os.path.join(TESTS, "data", "samples", "mpeg2_ffmpeg_dvd_multi.vob")


def example():
    with open(README) as f:
        text = f.read()
    found = re.search(r"<!-- python-example -->\n```python\n(.*?)```", text, re.S)
    assert found, "README.md has no Python example"
    return found.group(1)


def test_readme_example_runs():
    # The example needs pandas, which scripts/setup.sh installs (python3-pandas): a machine
    # without it fails here rather than skipping the example.
    import pssift

    scope = {}
    exec(example().replace('"movie.vob"', repr(SAMPLE)), scope)
    bitrate = scope["bitrate"]
    packets = pssift.read(SAMPLE, "packets")
    assert int(bitrate.sum()) == 8 * int(packets["payload_size"].sum())
    assert set(bitrate.index.get_level_values(0)) == set(packets["stream"].tolist())
