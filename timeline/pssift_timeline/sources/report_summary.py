"""The text summary of a timeline read from a psSIFT level-1 report."""

from .report_model import format_ms, format_s


def event_list(count, events):
    if count == 0:
        return "0"
    packs = ", ".join(str(e[0]) for e in events)
    more = " and %d more" % (count - len(events)) if count > len(events) else ""
    return "%d, at pack%s %s%s" % (count, "s" if count > 1 else "", packs, more)


def summary_lines(tl):
    """The text summary of a timeline, one string per line."""
    out = []
    if tl.file_name is not None:
        out.append("File %s, %s" % (tl.file_name, tl.stream_kind))
    out.append("Packs: %d" % tl.packs)
    segments = tl.restart_count + 1 if tl.packs else 0
    out.append("Duration: %s s in %d clock segment%s"
               % (format_s(tl.end_ns), segments, "" if segments == 1 else "s"))
    out.append("Clock restarts: " + event_list(tl.restart_count, tl.restarts))
    out.append("Clock jumps over 0.7 s: " + event_list(tl.jump_count, tl.jumps))
    for s in tl.streams.values():
        packets = "%d packet%s" % (s.packets, "" if s.packets == 1 else "s")
        if s.timestamped == 0:
            out.append("  %s: %s, none timestamped" % (s.name, packets))
            continue
        if s.pts_underflows or s.dts_underflows:
            under = "underflows: %d PTS, %d DTS" % (s.pts_underflows, s.dts_underflows)
        else:
            under = "no underflows"
        out.append("  %s: %s, %d timestamped, PTS %s to %s ms, PTS - SCR %s to %s ms, %s"
                   % (s.name, packets, s.timestamped, s.first_pts.decode(), s.last_pts.decode(),
                      format_ms(s.min_lead_ns), format_ms(s.max_lead_ns), under))
    return out
