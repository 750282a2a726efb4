"""check(): pssift-check's verdict, summary and violations from one reading."""

from dataclasses import dataclass, field

from ._errors import raise_end
from ._reading import _concatenate, _open, paths_of


def _value(text):
    """A summary field as a number; None for "-", "size unknown" and "not modelled"."""
    try:
        return int(text)
    except ValueError:
        pass
    try:
        return float(text)
    except ValueError:
        return None


@dataclass
class CheckResult:
    """What pssift-check tells of a stream.

    verdict: the summary's last line, "PASS" or "FAIL: rule n, ..." (", fatal error" when the
    stream ends in one); passed: the verdict is PASS; summary: the whole summary text as
    pssift-check prints it; streams: one dict per stream line of the summary with its fields
    ("stream", "buffer", "units", "inferred", "untimed", "peak", "peak%", "pack",
    "min_slack_ms", "unit" as numbers, None where the summary has "-", "size unknown" or
    "not modelled"; "modelled"; "broken": {rule: count}); violations: the violations table;
    fatal: psSIFT's message when the stream ended in a fatal condition, else None.
    """

    verdict: str
    passed: bool
    summary: str
    streams: list = field(default_factory=list)
    violations: dict = field(default_factory=dict)
    fatal: object = None


def _stream(line):
    out = {"stream": line["stream"]}
    for name in ("buffer", "units", "inferred", "untimed", "peak", "peak%", "pack",
                 "min_slack_ms", "unit"):
        out[name] = _value(line[name])
    out["modelled"] = line["buffer"] != "not modelled"
    out["broken"] = dict(line["broken"])
    return out


def check(path, listed=20):
    """Runs pssift-check's buffer model and rules over the stream in one reading.

    ``path`` is a file or a list of files read as one stream, as for ``batches``.

    Returns a CheckResult. A fatal condition of the stream is told in the verdict (as in
    pssift-check), not an exception; a file that cannot be read raises OSError, one without a
    pack start code pssift.FatalError.
    """
    paths = paths_of(path)
    reader = _open(paths, ("violations",), True, 65536, listed)
    try:
        parts = []
        while True:
            batch = reader.next()
            if batch is None:
                break
            parts.append(batch[1])
        kind, message, error, where = reader.end()
        if kind not in ("done", "fatal"):
            raise_end(where or paths[0], kind, message, error)
        summary, status = reader.summary()
        streams = [_stream(line) for line in reader.streams()]
    finally:
        reader.close()
    lines = [line for line in summary.splitlines() if line]
    verdict = lines[-1] if lines else ""
    return CheckResult(verdict=verdict, passed=status == 0, summary=summary, streams=streams,
                       violations=_concatenate("violations", parts),
                       fatal=message if kind == "fatal" else None)
