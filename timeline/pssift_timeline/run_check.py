"""pssift-timeline FILE: one reading of FILE through the module pssift, with the check, and
the picture of what it finds.

The batches of the packs, the packets and the check's units and violations are read into a
Gathered as the walk fills them (gather.py); the check's summary comes with the reading's end.
The picture is drawn by a process of its own, started first (drawer.py). Standard output gets
pssift-check's summary, then the picture's name.
"""

import sys

from .drawer import Drawer
from .module import find_module, import_module
from .outputs import Outputs, UsageError


def run_file(file, picture, kind, csv_path, window):
    """Returns the lines for standard output and the exit status."""
    find_module()
    drawer = Drawer()   # first: it forks, and nothing else is open yet
    outputs = None
    try:
        # numpy and the module are imported while the drawing process imports matplotlib.
        pssift = import_module()
        from .gather import CSV_HEADER, Ahead, gather_batches, stream_batches
        from .rules import summary_verdict, verdict_text
        from .series import Gathered, stream_code_name
        try:
            batches = stream_batches(pssift, file, timestamps=csv_path is not None)
        except pssift.FatalError as e:
            # No pack start code: the check refuses the file.
            raise UsageError("pssift-check: %s" % e.message)
        except OSError as e:
            raise UsageError("cannot read %s: %s" % (file, e.strerror or e))
        ahead = None
        try:
            outputs = Outputs(picture, csv_path, CSV_HEADER)
            g = Gathered(window)
            ahead = Ahead(batches)
            ended = gather_batches(g, ahead, outputs.csv_write, pssift.SENTINELS,
                                   fatal=pssift.FatalError, stream_name=stream_code_name(pssift))
        except OSError as e:
            if getattr(e, "filename", None) == file:
                raise UsageError("cannot read %s: %s" % (file, e.strerror or e))
            raise
        finally:
            if ahead is not None:
                ahead.close()
            batches.close()
        summary = batches.summary or ""
        message = "pssift-check: %s\n" % ended.message if ended is not None else ""
        verdict = summary_verdict(summary) or verdict_text(g.counts)
        outputs.close_csv()
        drawer.draw(g, outputs.picture_tmp, kind, file, verdict)
        outputs.commit()
    except OSError as e:
        raise UsageError("cannot write %s: %s" % (getattr(e, "filename", None) or picture,
                                                  e.strerror or e))
    finally:
        drawer.close()
        if outputs is not None:
            outputs.discard()

    if message:
        sys.stderr.write(message)
    lines = summary.rstrip("\n").split("\n") if summary.strip() else []
    lines.append("Picture: %s" % picture)
    if csv_path is not None:
        lines.append("CSV: %s" % csv_path)
    return lines, 0 if batches.status == 0 else 1
