"""What a reading raises: a fatal stream, files that cannot be read, a bad table name."""

import os

import pytest

import pssift
from conftest import program, run
import streams  # tests/check/streams.py


@pytest.fixture
def fatal_stream(tmp_path):
    path = tmp_path / "fatal.mpg"
    path.write_bytes(streams.mpeg1_fatal())
    return str(path)


def test_fatal_stream_rows_then_fatal_error(fatal_stream):
    status, out, err = run(program("PSSIFT_PROBE"), fatal_stream, "--show", "packets")
    assert status == 1
    message = err.strip().removeprefix("pssift-probe: ")
    got = []
    with pytest.raises(pssift.FatalError) as caught:
        for table, columns in pssift.batches(fatal_stream, tables=("packs", "packets"),
                                             batch_rows=1):
            got.append((table, columns))
    assert caught.value.message == message
    assert str(caught.value) == message
    packets = [c for t, c in got if t == "packets"]
    assert len(packets) == len(out.strip().splitlines()) - 1 == 1
    assert [t for t, _c in got].count("packs") == 2


def test_fatal_stream_in_check_is_the_verdict(fatal_stream):
    status, out, _err = run(program("PSSIFT_CHECK"), fatal_stream)
    assert status == 1
    result = pssift.check(fatal_stream)
    assert result.summary == out
    assert result.fatal is not None and result.fatal in out
    assert result.verdict.endswith("fatal error")
    assert not result.passed


def test_missing_file(tmp_path):
    with pytest.raises(FileNotFoundError):
        pssift.read(str(tmp_path / "missing.mpg"), "packs")
    with pytest.raises(FileNotFoundError):
        pssift.batches(str(tmp_path / "missing.mpg"))
    with pytest.raises(FileNotFoundError):
        pssift.check(str(tmp_path / "missing.mpg"))


def test_directory(tmp_path):
    with pytest.raises(IsADirectoryError):
        pssift.read(str(tmp_path), "packets")


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file(tmp_path):
    path = tmp_path / "locked.mpg"
    path.write_bytes(streams.mpeg1_fatal())
    path.chmod(0)
    with pytest.raises(PermissionError):
        pssift.read(str(path), "packets")


def test_unreadable_file_as_root(tmp_path):
    """Root reads a file without read bits, so the test reads it as another user where it can."""
    if os.geteuid() != 0:
        pytest.skip("covered by test_unreadable_file")
    import subprocess
    import sys

    path = tmp_path / "locked.mpg"
    path.write_bytes(streams.mpeg1_fatal())
    path.chmod(0)
    code = ("import sys\n"
            "try:\n    import pssift\nexcept ImportError:\n    sys.exit(4)\n"
            "try:\n    pssift.read(sys.argv[1], 'packets')\n"
            "except PermissionError:\n    sys.exit(3)\n")
    done = subprocess.run([sys.executable, "-c", code, str(path)],
                          user=65534, env=dict(os.environ), capture_output=True)
    if done.returncode == 4:
        pytest.skip("the module is out of reach of the other user")
    assert done.returncode == 3, done.stderr.decode()


def test_file_without_a_pack(tmp_path):
    path = tmp_path / "nothing.mpg"
    path.write_bytes(b"\x00" * 4096)
    with pytest.raises(pssift.FatalError, match="No pack start code"):
        pssift.read(str(path), "packs")


def test_empty_file(tmp_path):
    path = tmp_path / "empty.mpg"
    path.write_bytes(b"")
    with pytest.raises(OSError):
        pssift.read(str(path), "packs")


def test_bad_table_name(fatal_stream):
    with pytest.raises(ValueError):
        pssift.read(fatal_stream, "frames")
    with pytest.raises(ValueError):
        pssift.batches(fatal_stream, tables=("packs", "frames"))
    with pytest.raises(ValueError):
        pssift.batches(fatal_stream, batch_rows=0)
