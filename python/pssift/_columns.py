"""The tables and their columns, as the compiled reader keeps them."""

from . import _pssift

#: The tables of pssift-probe, then those of pssift-check.
TABLES = tuple(_pssift.tables())
#: The tables that need pssift-check's buffer model.
CHECK_TABLES = tuple(_pssift.check_tables())


def columns(table):
    """The columns of ``table``: a list of (name, kind, sentinel, hex).

    kind is "integer" (int64; an absent value is sentinel), "seconds" (float64; NaN) or
    "text" (numpy str; ""); hex tells a column written as 0x... text in the CSV.
    """
    return [tuple(c) for c in _pssift.columns(table)]


#: table -> its column names, in the CSV's order.
COLUMNS = {t: tuple(c[0] for c in columns(t)) for t in TABLES}

#: column name -> (kind, sentinel): the same in every table that has the name.
SENTINELS = {}
for _table in TABLES:
    for _name, _kind, _sentinel, _hex in columns(_table):
        if _kind == "integer":
            SENTINELS.setdefault(_name, _sentinel)


def check_table(table):
    """Raises ValueError for a name that is not a table."""
    if table not in TABLES:
        raise ValueError(f"unknown table {table!r}: one of {', '.join(TABLES)}")
