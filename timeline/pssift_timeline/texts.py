"""Names in numpy arrays (stream names, rule names) told apart quickly."""

import numpy as np


def factorize(texts):
    """(distinct texts as str, in order of first appearance; the number of each row's text),
    for a numpy array of fixed-width texts (str or bytes).

    Texts are told apart by a 64-bit mix of their 8-byte words, and every row's words are
    checked against those of the first row with its mix: sorting the texts themselves is many
    times slower.
    """
    if len(texts) == 0:
        return [], np.zeros(0, np.int64)
    texts = np.ascontiguousarray(texts)
    width = texts.dtype.itemsize
    raw = texts.view(np.uint8).reshape(len(texts), width)
    if width % 8:
        raw = np.concatenate((raw, np.zeros((len(texts), 8 - width % 8), np.uint8)), axis=1)
    words = np.ascontiguousarray(raw).view(np.uint64)
    key = words[:, 0].copy()
    for k in range(1, words.shape[1]):
        key = key * np.uint64(0x9E3779B97F4A7C15) ^ words[:, k]
    _, first, which = np.unique(key, return_index=True, return_inverse=True)
    which = which.reshape(-1)
    if not (words == words[first[which]]).all():
        _, first, which = np.unique(texts, return_index=True, return_inverse=True)
        which = which.reshape(-1)
    order = np.argsort(first)
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    names = texts[first[order]].tolist()
    return [n.decode("utf-8", "replace") if isinstance(n, bytes) else n for n in names], \
        rank[which]


def factorize_codes(codes, name_of):
    """factorize for names given as whole-number codes (float or int), name_of(code) naming
    each: the codes are told apart as numbers, each distinct one named once."""
    codes = np.asarray(codes).astype(np.int64)
    if len(codes) == 0:
        return [], np.zeros(0, np.int64)
    _, first, which = np.unique(codes, return_index=True, return_inverse=True)
    which = which.reshape(-1)
    order = np.argsort(first)
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    return [name_of(int(codes[first[k]])) for k in order], rank[which]
