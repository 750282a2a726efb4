"""pssift-timeline FILE: runs pssift-check and pssift-probe on FILE and draws what they find.

pssift-check writes its units and violations to temporary files and its summary to a third;
pssift-probe's packs and packets tables are read through pipes while it runs. Standard output
gets pssift-check's summary, then the picture's name.
"""

import os
import subprocess
import sys
import tempfile
import threading

from .draw import draw_picture
from .gather import CSV_HEADER, gather_check, gather_probe
from .outputs import Outputs, UsageError
from .programs import ended, find_program, start, stop
from .series import Gathered
from .style import preload
from .sources.check import summary_verdict, verdict_text
from .sources.csvtable import TableError


def text_of(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def run_file(file, picture, kind, csv_path, window):
    """Returns the lines for standard output and the exit status."""
    check = find_program("pssift-check")
    probe = find_program("pssift-probe")
    processes = []
    loader = threading.Thread(target=preload, daemon=True)
    loader.start()
    with tempfile.TemporaryDirectory(prefix="pssift-timeline.") as tmp:
        paths = {name: os.path.join(tmp, name) for name in
                 ("units.csv", "violations.csv", "summary.txt", "check.err", "packs.err",
                  "packets.err")}
        outputs = Outputs(picture, csv_path, CSV_HEADER)
        try:
            with open(paths["summary.txt"], "wb") as out, open(paths["check.err"], "wb") as err:
                checker = start([check, file, "--csv", paths["violations.csv"], "--units",
                                 paths["units.csv"]], out, err)
            processes.append(checker)
            probes = []
            for table in ("packs", "packets"):
                with open(paths[table + ".err"], "wb") as err:
                    probes.append(start([probe, file, "--show", table], subprocess.PIPE, err))
            processes += probes

            g = Gathered(window)
            broken = None
            try:
                stopped = gather_probe(g, probes[0].stdout, probes[1].stdout,
                                       outputs.csv_write)
            except TableError as e:
                broken, stopped = e, True
            if stopped:
                for p in probes:
                    stop(p)
            status = checker.wait()
            summary = text_of(paths["summary.txt"])
            message = text_of(paths["check.err"])
            if status == 2:
                lines = message.strip().splitlines()
                raise UsageError(lines[-1] if lines else "pssift-check refused %s" % file)
            notes = []
            for p, table in zip(probes, ("packs", "packets")):
                code = p.wait()
                said = text_of(paths[table + ".err"]).strip()
                if broken is not None or (not stopped and code == 2):
                    raise UsageError(said.splitlines()[-1] if said else
                                     "pssift-probe on %s: %s" % (file, broken or "status 2"))
                if not stopped and ended("pssift-probe", code):
                    notes.append(ended("pssift-probe", code))
            if ended("pssift-check", status):
                notes.append(ended("pssift-check", status))
            try:
                with open(paths["units.csv"], "rb") as units, \
                        open(paths["violations.csv"], "rb") as violations:
                    gather_check(g, units, violations)
            except (OSError, TableError) as e:
                if not notes:
                    raise UsageError("pssift-check on %s: %s" % (file, getattr(e, "strerror", None)
                                                                 or e))
            verdict = summary_verdict(summary) or verdict_text(g.counts)
            outputs.close_csv()
            loader.join()
            draw_picture(g, outputs.picture_tmp, kind, file, verdict)
            outputs.commit()
        except OSError as e:
            raise UsageError("cannot write %s: %s" % (getattr(e, "filename", None) or picture,
                                                      e.strerror or e))
        finally:
            outputs.discard()
            for p in processes:
                stop(p)

    if message:
        sys.stderr.write(message if message.endswith("\n") else message + "\n")
    lines = summary.rstrip("\n").split("\n") if summary.strip() else []
    lines.append("Picture: %s" % picture)
    if csv_path is not None:
        lines.append("CSV: %s" % csv_path)
    lines += notes
    return lines, 0 if status == 0 and not notes else 1
