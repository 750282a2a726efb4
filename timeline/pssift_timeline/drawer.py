"""The picture drawn by a process of its own, forked before the tables are read.

Importing matplotlib and laying out the figure take most of a second of one processor. The
drawing process does that while this one reads the tables, then draws what it is sent (the
Gathered, pickled) and answers how it went. Where no process can be forked, the picture is
drawn here, as before.
"""

import os
import pickle
import traceback


def write_all(fd, data):
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def read_all(fd):
    parts = []
    while True:
        data = os.read(fd, 1 << 20)
        if not data:
            return b"".join(parts)
        parts.append(data)


class DrawError(Exception):
    """The drawing process failed other than by a file it could not write: its traceback."""


class Drawer:
    def __init__(self):
        self.pid = None
        try:
            job_read, self.job = os.pipe()
            self.answer, answer_write = os.pipe()
            pid = os.fork()
        except OSError:
            return
        if pid == 0:
            os.close(self.job)
            os.close(self.answer)
            serve(job_read, answer_write)
        os.close(job_read)
        os.close(answer_write)
        self.pid = pid

    def draw(self, g, path, kind, title_name, verdict):
        """Draws the picture of g into path; raises OSError when it cannot be written."""
        if self.pid is None:
            from .draw import draw_picture
            draw_picture(g, path, kind, title_name, verdict)
            return
        try:
            write_all(self.job, pickle.dumps((g, path, kind, title_name, verdict), protocol=5))
            os.close(self.job)
            self.job = None
            answer = read_all(self.answer)
        finally:
            self.close()
        if not answer:
            raise DrawError("the drawing process ended without an answer")
        outcome = pickle.loads(answer)
        if outcome[0] == "written":
            return
        if outcome[0] == "oserror":
            raise OSError(*outcome[1:])
        raise DrawError(outcome[1])

    def close(self):
        """Ends the drawing process, if it still runs, and waits for it."""
        if self.pid is None:
            return
        for fd in (self.job, self.answer):
            if fd is not None:
                os.close(fd)
        self.job = self.answer = None
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        self.pid = None


def serve(job, answer):
    """The drawing process: lays out the figure, waits for its job, draws it, answers. Never
    returns; nothing is left to the parent's clean-up (its temporary files, its handlers)."""
    try:
        try:
            from .draw import draw_picture, lay_out
            layout = lay_out()
            data = read_all(job)
            if not data:
                os._exit(0)   # nothing to draw: the run ended before the picture
            draw_picture(*pickle.loads(data), layout=layout)
            outcome = ("written",)
        except OSError as e:
            outcome = ("oserror", e.errno, e.strerror, e.filename)
        except BaseException:
            outcome = ("failed", traceback.format_exc())
        write_all(answer, pickle.dumps(outcome))
    finally:
        os._exit(0)
