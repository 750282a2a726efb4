"""pssift-timeline FILE: runs pssift-check and pssift-probe on FILE and draws what they find.

pssift-check writes its units into a pipe, its violations and its summary to temporary files;
one run of pssift-probe writes the packs and packets tables into two more pipes. The pipes are
read while both programs run. Standard output gets pssift-check's summary, then the picture's
name.
"""

import os
import subprocess
import sys
import tempfile

from .drawer import Drawer
from .outputs import Outputs, UsageError
from .programs import ended, find_program, start, stop, widen_pipe
from .sources.columns import probe_arguments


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
    drawer = Drawer()   # first: it forks, and nothing else is open yet
    with tempfile.TemporaryDirectory(prefix="pssift-timeline.") as tmp:
        paths = {name: os.path.join(tmp, name) for name in
                 ("violations.csv", "summary.txt", "check.err", "probe.err")}
        outputs = None
        pipes = []
        try:
            # Three pipes: the probe's packs and packets, the check's units.
            pipes = [os.pipe() for _ in range(3)]
            for r, _ in pipes:
                widen_pipe(r)
            ends = [w for _, w in pipes]
            try:
                with open(paths["summary.txt"], "wb") as out, \
                        open(paths["check.err"], "wb") as err:
                    checker = start([check, file, "--csv", paths["violations.csv"], "--units",
                                     "/dev/fd/%d" % ends[2]], out, err, pass_fds=ends[2:])
                processes.append(checker)
                argv = [probe, file] + probe_arguments(csv_path is not None)
                argv += ["-o", "/dev/fd/%d" % ends[0], "-o", "/dev/fd/%d" % ends[1]]
                with open(paths["probe.err"], "wb") as err:
                    prober = start(argv, subprocess.DEVNULL, err, pass_fds=ends[:2])
                processes.append(prober)
            finally:
                for w in ends:
                    os.close(w)

            # numpy and what reads the tables are imported once the programs run (a tenth of a
            # second that is theirs now).
            from .gather import CSV_HEADER, gather_tables, gather_violations
            from .series import Gathered
            from .sources.check import summary_verdict, verdict_text
            from .sources.csvtable import TableError
            outputs = Outputs(picture, csv_path, CSV_HEADER)
            g = Gathered(window)
            broken = None
            try:
                stopped = gather_tables(g, pipes[0][0], pipes[1][0], pipes[2][0],
                                        outputs.csv_write, probe_done=lambda: stop(prober))
            except TableError as e:
                broken, stopped = e, True
            finally:
                for r, _ in pipes:
                    os.close(r)
                pipes = []
            if stopped:
                stop(prober)
            status = checker.wait()
            summary = text_of(paths["summary.txt"])
            message = text_of(paths["check.err"])
            if status == 2:
                lines = message.strip().splitlines()
                raise UsageError(lines[-1] if lines else "pssift-check refused %s" % file)
            notes = []
            code = prober.wait()
            said = text_of(paths["probe.err"]).strip()
            if ended("pssift-check", status):
                notes.append(ended("pssift-check", status))
            if broken is not None and getattr(broken, "table", None) == "units":
                # A units table cut short by the check's own end is what came: drawn.
                if not notes:
                    raise UsageError("pssift-check on %s: %s" % (file, broken))
            elif broken is not None or (not stopped and code == 2):
                raise UsageError(said.splitlines()[-1] if said else
                                 "pssift-probe on %s: %s" % (file, broken or "status 2"))
            if not stopped and ended("pssift-probe", code):
                notes.insert(0, ended("pssift-probe", code))
            try:
                with open(paths["violations.csv"], "rb") as violations:
                    gather_violations(g, violations)
            except (OSError, TableError) as e:
                if not notes:
                    raise UsageError("pssift-check on %s: %s" % (file, getattr(e, "strerror", None)
                                                                 or e))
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
            for p in processes:
                stop(p)
            for r, _ in pipes:
                os.close(r)

    if message:
        sys.stderr.write(message if message.endswith("\n") else message + "\n")
    lines = summary.rstrip("\n").split("\n") if summary.strip() else []
    lines.append("Picture: %s" % picture)
    if csv_path is not None:
        lines.append("CSV: %s" % csv_path)
    lines += notes
    return lines, 0 if status == 0 and not notes else 1
