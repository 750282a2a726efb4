"""Finding the module pssift, which reads the stream for the picture.

In a build tree the module is built in python/ beside the programs (BUILD/python/pssift); an
installation puts it in the interpreter's site folder under its prefix
(PREFIX/lib/python3*/*-packages, beside PREFIX/bin/pssift-timeline). It is taken from
PSSIFT_BIN_DIR/python when PSSIFT_BIN_DIR is set (a build's directory of programs), else from
python/ beside this program or beside the pssift-check found beside it (as it was called, then
their real paths), else from the site folder of the prefix this program is installed in, else
from the interpreter's own path (PYTHONPATH, the system's site folder). Looking costs no
import: numpy and the module are imported once the drawing process has been started.
"""

import glob
import importlib.util
import os
import sys

from .outputs import UsageError



def beside(directory):
    """The directory holding pssift/ in directory/python, or None."""
    place = os.path.join(directory, "python")
    if os.path.isfile(os.path.join(place, "pssift", "__init__.py")):
        return place
    return None


def places(entry):
    """Where the module may be, in order (directories to put first on sys.path)."""
    chosen = os.environ.get("PSSIFT_BIN_DIR")
    if chosen:
        return [beside(chosen)]
    found = []
    for place in (os.path.abspath(entry), os.path.realpath(entry)):
        directory = os.path.dirname(place)
        found.append(beside(directory))
        program = os.path.join(directory, "pssift-check")
        if os.path.exists(program):
            found.append(beside(os.path.dirname(os.path.realpath(program))))
    prefix = os.path.dirname(os.path.dirname(os.path.realpath(entry)))
    version = "python%d.%d" % sys.version_info[:2]
    for pattern in (version, "python3"):
        for site in sorted(glob.glob(os.path.join(prefix, "lib*", pattern, "*-packages"))):
            if os.path.isfile(os.path.join(site, "pssift", "__init__.py")):
                found.append(site)
    return found


def find_module(entry=None):
    """Makes `import pssift` take the module meant for this program; raises UsageError with
    one line when there is none."""
    for place in places(entry or sys.argv[0] or __file__):
        if place is not None:
            sys.path.insert(0, place)
            return
    if importlib.util.find_spec("pssift") is None:
        chosen = os.environ.get("PSSIFT_BIN_DIR")
        raise UsageError(
            "the Python module pssift is not found %s" % (
                "in PSSIFT_BIN_DIR/python (%s)" % chosen if chosen else
                "beside pssift-timeline nor on the Python path (build it, install it, or set "
                "PSSIFT_BIN_DIR to a build's directory)"))


def import_module():
    """The module pssift, or UsageError when it cannot be imported."""
    try:
        import pssift
    except ImportError as e:
        raise UsageError("the Python module pssift cannot be imported: %s" % e)
    return pssift
