"""Inputs checked before work starts, and outputs written whole or not at all: each output goes
to a temporary file beside it, renamed to its name once complete. A symbolic link is followed to
the file it names; a target that is neither a regular file nor a directory (a device such as
/dev/null, a pipe) gets the finished bytes written into it and stays what it is."""

import os
import shutil
import stat
import tempfile


class UsageError(Exception):
    """A bad command line, a missing input or an output that cannot be written (status 2);
    UsageError(None) asks for the usage text."""


def check_readable(path):
    try:
        with open(path, "rb"):
            pass
    except OSError as e:
        raise UsageError("cannot read %s: %s" % (path, e.strerror or e))
    if os.path.isdir(path):
        raise UsageError("cannot read %s: it is a directory" % path)


def in_place(path):
    """True when path exists and is neither a regular file nor a directory."""
    try:
        mode = os.stat(path).st_mode
    except OSError:
        return False
    return not stat.S_ISREG(mode) and not stat.S_ISDIR(mode)


def put_in_place(name, path):
    """The finished temporary file name becomes path."""
    if in_place(path):
        with open(name, "rb") as source, open(path, "wb") as target:
            shutil.copyfileobj(source, target)
        os.unlink(name)
    else:
        os.replace(name, os.path.realpath(path))


def open_output(path):
    """A temporary file beside path (beside the file a link names), put in place once it is
    whole; (name, file)."""
    if os.path.isdir(path):
        raise UsageError("cannot write %s: it is a directory" % path)
    directory = os.path.dirname(os.path.realpath(path)) or "."
    try:
        fd, name = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".",
                                    suffix=".part", dir=directory)
    except OSError as e:
        raise UsageError("cannot write %s: %s" % (path, e.strerror or e))
    # mkstemp makes the file private; give it the mode a plain new file would have.
    umask = os.umask(0)
    os.umask(umask)
    os.fchmod(fd, 0o666 & ~umask)
    return name, os.fdopen(fd, "wb", buffering=1 << 20)


def guarded(action, path):
    """action (a file's write or close), its failure told as the output path that failed."""
    def run_action(*args):
        try:
            return action(*args)
        except OSError as e:
            raise UsageError("cannot write %s: %s" % (path, e.strerror or e))
    return run_action


class Outputs:
    """The picture and the optional CSV, as temporary files until commit()."""

    def __init__(self, picture, csv_path, csv_header):
        self.picture = picture
        self.csv_path = csv_path
        self.temporaries = []
        self.picture_tmp, f = open_output(picture)
        f.close()
        self.temporaries.append(self.picture_tmp)
        self.csv_file = self.csv_write = None
        if csv_path is not None:
            try:
                self.csv_tmp, self.csv_file = open_output(csv_path)
            except UsageError:
                self.discard()
                raise
            self.temporaries.append(self.csv_tmp)
            self.csv_write = guarded(self.csv_file.write, csv_path)
            self.csv_write(csv_header)

    def close_csv(self):
        if self.csv_file is not None:
            guarded(self.csv_file.close, self.csv_path)()
            self.csv_file = None

    def commit(self):
        self.close_csv()
        try:
            put_in_place(self.picture_tmp, self.picture)
            self.temporaries.remove(self.picture_tmp)
            if self.csv_path is not None:
                put_in_place(self.csv_tmp, self.csv_path)
                self.temporaries.remove(self.csv_tmp)
        except OSError as e:
            raise UsageError("cannot write %s: %s" % (e.filename or self.picture, e.strerror or e))

    def discard(self):
        if self.csv_file is not None:
            try:
                self.csv_file.close()
            except OSError:
                pass
        for name in self.temporaries:
            try:
                os.unlink(name)
            except OSError:
                pass
