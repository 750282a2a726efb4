"""psSIFT's tables in Python: ``import pssift``.

One reading of an MPEG program stream through psSIFT's own decoders gives the tables of
pssift-probe (``packs``, ``packets``, ``units``, ``navs``) and of pssift-check
(``violations``, ``check_units``) as dicts of numpy arrays, column by column, with the
names, order and values of the CSV files the programs write:

- integers (counts, offsets, 90 kHz and 27 MHz ticks) are ``int64``; an absent value is the
  column's sentinel (``pssift.SENTINELS``: -1, or -2**63 for ``fill``, which may be negative);
  the hexadecimal columns (``stream_id``, ``substream``, the navs' pointers) are their
  integers;
- times in seconds are ``float64`` (the CSV's six decimals exactly); absent is NaN;
  ``amount`` of ``violations`` is ``float64`` for every rule (whole counts are exact);
- texts (stream names, unit kinds, rule names) are numpy ``str`` arrays (dtype ``U``);
  absent is ``""``.

``pssift.nullable`` and ``pssift.to_pandas`` give pandas' nullable columns instead.
"""

from ._check import CheckResult, check
from ._columns import COLUMNS, SENTINELS, TABLES, CHECK_TABLES, columns
from ._errors import FatalError
from ._pandas import nullable, to_pandas
from ._pssift import stream_name
from ._reading import Batches, batches, read

__all__ = [
    "Batches",
    "CHECK_TABLES",
    "COLUMNS",
    "CheckResult",
    "FatalError",
    "SENTINELS",
    "TABLES",
    "batches",
    "check",
    "columns",
    "nullable",
    "read",
    "stream_name",
    "to_pandas",
]
__version__ = "1.7"
