"""Finding and running pssift-check and pssift-probe.

They are taken from PSSIFT_BIN_DIR when it is set, else from beside this program (as it was
called, then its real path: the installation puts them there), else from PATH.
"""

import fcntl
import os
import shutil
import subprocess
import sys

from .outputs import UsageError

PROGRAMS = ("pssift-check", "pssift-probe")
PIPE_BYTES = 1 << 20        # the most a pipe may hold without privileges (Linux)
F_SETPIPE_SZ = 1031         # Linux: set a pipe's capacity


def find_program(name, entry=None):
    chosen = os.environ.get("PSSIFT_BIN_DIR")
    if chosen:
        path = os.path.join(chosen, name)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise UsageError("%s not found in PSSIFT_BIN_DIR (%s)" % (name, chosen))
        return path
    entry = entry or sys.argv[0] or __file__
    for place in (os.path.abspath(entry), os.path.realpath(entry)):
        beside = os.path.join(os.path.dirname(place), name)
        if os.path.isfile(beside) and os.access(beside, os.X_OK):
            return beside
    found = shutil.which(name)
    if found is None:
        raise UsageError("%s not found beside pssift-timeline nor on PATH (set PSSIFT_BIN_DIR)"
                         % name)
    return found


def start(argv, stdout, stderr, pass_fds=()):
    try:
        return subprocess.Popen(argv, stdout=stdout, stderr=stderr, bufsize=1 << 20,
                                pass_fds=pass_fds)
    except OSError as e:
        raise UsageError("cannot run %s: %s" % (argv[0], e.strerror or e))


def ended(name, status):
    """Words for a program's end that is neither success nor a reported failure, or None."""
    if status < 0:
        return "%s was stopped by signal %d" % (name, -status)
    if status not in (0, 1):
        return "%s exited with status %d" % (name, status)
    return None


def stop(process):
    """Ends a process this program started, if it still runs, and waits for it."""
    if process is None:
        return
    if process.poll() is None:
        process.kill()
    for f in (process.stdout, process.stderr):
        if f is not None:
            try:
                f.close()
            except OSError:
                pass
    process.wait()


def widen_pipe(fd):
    """Asks for a pipe of PIPE_BYTES: fewer wake-ups of its writer and reader. Best effort."""
    try:
        fcntl.fcntl(fd, F_SETPIPE_SZ, PIPE_BYTES)
    except OSError:
        pass
