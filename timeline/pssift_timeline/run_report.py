"""pssift-timeline --report REPORT: draws a saved psSIFT level-1 report ("-": standard input)."""

import sys

from .draw_report import draw_picture
from .outputs import Outputs, UsageError
from .sources.report import CSV_HEADER, ReportError, parse_report, summary_lines


def run_report(report, picture, kind, csv_path):
    """Reads the report, writes the picture (and CSV); returns the summary lines and status."""
    outputs = Outputs(picture, csv_path, CSV_HEADER)
    try:
        where = "standard input" if report == "-" else report
        source = sys.stdin.buffer if report == "-" else open(report, "rb", buffering=1 << 20)
        try:
            tl = parse_report(source, outputs.csv_write)
        except OSError as e:
            raise UsageError("cannot read %s: %s" % (where, e.strerror or e))
        except ReportError as e:
            raise UsageError("%s: %s" % (where, e))
        finally:
            if source is not sys.stdin.buffer:
                source.close()
        outputs.close_csv()
        draw_picture(tl, outputs.picture_tmp, kind, tl.file_name or report)
        outputs.commit()
    except OSError as e:
        raise UsageError("cannot write %s: %s" % (getattr(e, "filename", None) or picture,
                                                  e.strerror or e))
    finally:
        outputs.discard()

    lines = summary_lines(tl)
    lines.append("Picture: %s" % picture)
    if csv_path is not None:
        lines.append("CSV: %s" % csv_path)
    status = 0
    if tl.fatal is not None:
        lines.append("The report ends in psSIFT's message: \"%s\"" % tl.fatal)
        status = 1
    elif not tl.complete:
        lines.append("The report ends before psSIFT's summary: it was cut short")
        status = 1
    return lines, status
