"""Tables read from several pipes at once, in blocks of whole lines, as their writers fill them.

One program writing two tables into two pipes must never wait on the one its reader is not
reading: select() takes whichever has data, so neither pipe stays full while the other is
awaited. Regular files work too (select finds them always ready).
"""

import os
import select

from .csvtable import TableError

READ_BYTES = 1 << 20
LONGEST_LINE = 1 << 20      # a row of these tables is some 100 bytes: more is not a table


class Lines:
    """The lines of one table from a file descriptor: its header, then blocks of rows."""

    def __init__(self, fd, what, source=None, chunk_bytes=READ_BYTES):
        self.fd = fd
        self.what = what
        self.source = source          # which program writes it: given to a TableError
        self.chunk_bytes = chunk_bytes
        self.parts = []
        self.size = 0
        self.header = None            # the column names, once read
        self.ended = False

    def feed(self):
        """Reads what the descriptor holds; returns a block of whole rows when one is due
        (a chunk gathered, or the end), else None."""
        data = os.read(self.fd, READ_BYTES)
        if data:
            self.parts.append(data)
            self.size += len(data)
            if self.size < self.chunk_bytes:
                return None
        else:
            self.ended = True
        text = b"".join(self.parts)
        cut = text.rfind(b"\n") + 1
        if len(text) - cut > LONGEST_LINE:
            raise self.error("%s holds a line of more than %d bytes" % (self.what, LONGEST_LINE))
        # At the end, a last line without its line end was cut short: it is not read.
        self.parts = [text[cut:]] if cut < len(text) and not self.ended else []
        self.size = len(text) - cut if self.parts else 0
        if self.header is None:
            if cut == 0:
                if self.ended:
                    raise self.error("%s is empty" % self.what)
                self.parts, self.size = [text], len(text)   # the header is not whole yet
                return None
            line = text.index(b"\n") + 1
            self.header = text[:line].decode("utf-8", "replace").rstrip("\r\n").split(",")
            return text[line:cut]
        return text[:cut]


    def error(self, text):
        e = TableError(text)
        e.table = self.source
        return e


def multiplex(readers, held=None):
    """Yields (reader, block) as blocks of the readers come, till all have ended. A block may
    be empty (a table's header alone). held: reader -> function; while it says True, that
    reader's descriptor is left unread (its writer waits), unless no other is left."""
    held = held or {}
    waiting = {r.fd: r for r in readers}
    while waiting:
        fds = [fd for fd, r in waiting.items() if r not in held or not held[r]()]
        ready, _, _ = select.select(fds or list(waiting), [], [])
        for fd in ready:
            reader = waiting[fd]
            block = reader.feed()
            if reader.ended:
                del waiting[fd]
            if block is not None:
                yield reader, block
