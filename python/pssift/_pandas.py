"""pandas' nullable columns for the tables (pandas is needed only here)."""

import numpy as np

from ._columns import SENTINELS


def _pandas():
    try:
        import pandas
    except ImportError as error:  # pragma: no cover - depends on the machine
        raise ImportError("pssift.nullable and pssift.to_pandas need pandas "
                          "(apt-get install python3-pandas)") from error
    return pandas


def nullable(array, column):
    """``array`` of the column named ``column`` as a pandas nullable array.

    Integers become "Int64" with <NA> where the column's sentinel stands, seconds "Float64"
    with <NA> for NaN, texts "string" with <NA> for "".
    """
    pd = _pandas()
    array = np.asarray(array)
    if array.dtype.kind in "US":
        return pd.array(np.where(array == array.dtype.type(""), None, array.astype(object)),
                        dtype="string")
    if array.dtype.kind == "f":
        return pd.array(array, dtype="Float64")
    sentinel = SENTINELS.get(column, -1)
    return pd.arrays.IntegerArray(array.astype(np.int64), array == sentinel)


def to_pandas(table):
    """A pandas DataFrame of a table's columns (from read or a batch), nullable columns."""
    pd = _pandas()
    return pd.DataFrame({name: nullable(values, name) for name, values in table.items()})
