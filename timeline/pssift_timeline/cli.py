"""The command line of pssift-timeline.

Exit status: 0 when the check passes the stream (or a saved report is complete), 1 when the
check fails or the stream or report ends in a fatal message, 2 for bad input, a missing file,
the module pssift missing or an output that cannot be written (and then no output is left).
"""

import os
import re
import sys

from .outputs import UsageError, check_readable

USAGE = ("usage: pssift-timeline FILE [-o PICTURE] [--window FROM-TO] [--csv CSV] "
         "[--report REPORT]")

NUMBER = r"(\d+(?:\.\d*)?|\.\d+)"
TIME_WINDOW = re.compile(NUMBER + "-" + NUMBER)
PACK_WINDOW = re.compile(r"#(\d+)-#(\d+)")


def parse_window(text):
    """("time", FROM, TO) in seconds of the drawn axis, or ("pack", N, M)."""
    m = TIME_WINDOW.fullmatch(text)
    if m:
        window = ("time", float(m.group(1)), float(m.group(2)))
    else:
        m = PACK_WINDOW.fullmatch(text)
        if not m:
            raise UsageError("--window takes FROM-TO in seconds or #N-#M in packs: %s" % text)
        window = ("pack", int(m.group(1)), int(m.group(2)))
    if window[1] >= window[2]:
        raise UsageError("--window must end after it begins: %s" % text)
    return window


def parse_arguments(argv):
    """Returns (file, picture, csv, report, window) from the arguments after the name."""
    file = picture = csv = report = window = None
    args = list(argv)
    while args:
        arg = args.pop(0)
        option, value = arg, None
        if arg.startswith("--") and "=" in arg:
            option, value = arg.split("=", 1)
        if option in ("-h", "--help"):
            raise UsageError(None)
        if option in ("-o", "--output", "--csv", "--report", "--window"):
            if value is None:
                if not args:
                    raise UsageError("%s needs a value" % option)
                value = args.pop(0)
            if option == "--csv":
                csv = value
            elif option == "--report":
                report = value
            elif option == "--window":
                window = parse_window(value)
            else:
                picture = value
        elif arg.startswith("-") and arg != "-":
            raise UsageError("unknown option %s" % arg)
        elif file is None:
            file = arg
        else:
            raise UsageError("one FILE only (%s and %s given)" % (file, arg))
    if file is not None and report is not None:
        raise UsageError("give FILE or --report REPORT, not both")
    if file is None and report is None:
        raise UsageError("no FILE given")
    if window is not None and report is not None:
        raise UsageError("--window draws a FILE, not a report")
    if picture is None:
        picture = os.path.basename(file) + ".timeline.png" if file is not None else "timeline.png"
    if not picture.lower().endswith((".png", ".svg")):
        raise UsageError("the picture's name must end in .png or .svg: %s" % picture)
    return file, picture, csv, report, window


def run(argv):
    file, picture, csv_path, report, window = parse_arguments(argv)
    kind = "svg" if picture.lower().endswith(".svg") else "png"
    if file is not None:
        check_readable(file)
        from .run_check import run_file
        lines, status = run_file(file, picture, kind, csv_path, window)
    else:
        if report != "-":
            check_readable(report)
        from .run_report import run_report
        lines, status = run_report(report, picture, kind, csv_path)
    sys.stdout.write("\n".join(lines) + "\n")
    sys.stdout.flush()
    return status


def main(argv=None):
    try:
        return run(sys.argv[1:] if argv is None else argv)
    except UsageError as e:
        if e.args[0] is None:
            print(USAGE)
            return 0
        print("pssift-timeline: %s" % e.args[0], file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 130
    except BrokenPipeError:
        try:
            sys.stdout = open(os.devnull, "w")
        except OSError:
            pass
        return 1
