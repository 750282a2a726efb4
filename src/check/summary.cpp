// The summary on standard output: the file, one line per stream, the first violations of each
// rule, and the verdict as the last line. Every line has a fixed layout, so that a test (or
// grep) can read it: a violation line begins with its rule's name.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "check/program.h"
#include "stats/stream_stats.h"

namespace {

// Times and durations are fractions num/den in ticks of the MPEG 27 MHz system clock, so a
// denominator of den * kClock turns them into seconds.
constexpr CheckInt128 kClock = 27000000;
// Ticks per millisecond, used where the summary prints slack in ms rather than seconds.
constexpr CheckInt128 kMsTicks = 27000;

// "dvd        3 NAV packs (3 decoded), 3 VOBUs of 0.480000 s to 0.520000 s, 1 cell".
void print_dvd(std::FILE* out, const DvdSummary& d) {
  // Each count takes a plural "s" unless it is exactly 1.
  std::fprintf(out, "dvd        %" PRIu64 " NAV pack%s (%" PRIu64 " decoded), %" PRIu64 " VOBU%s", d.nav_packs,
              d.nav_packs == 1 ? "" : "s", d.decoded, d.vobus, d.vobus == 1 ? "" : "s");
  if (d.has_durations) {
    char shortest[32];
    char longest[32];
    // The VOBU durations are in 90 kHz units, so 43200 prints as 0.480000 s.
    check_format_fixed(d.shortest, 90000, 6, shortest);
    check_format_fixed(d.longest, 90000, 6, longest);
    std::fprintf(out, " of %s s to %s s", shortest, longest);
  }
  std::fprintf(out, ", %" PRIu64 " cell%s\n", d.cells, d.cells == 1 ? "" : "s");
}

// One "file" line per path, in the order the files are read as one stream, then the kind: DVD wins
// over MPEG-2 or MPEG-1.
void print_header(std::FILE* out, const CheckState& st, const CheckRunInfo& info) {
  char text[64];
  for (int i = 0; i < info.path_count; ++i) std::fprintf(out, "file       %s\n", info.paths[i]);
  std::fprintf(out, "kind       %s\n", info.dvd ? "DVD" : (info.is_mpeg2 ? "MPEG-2" : "MPEG-1"));
  std::fprintf(out, "packs      %" PRIu64 "\n", st.pack_count);
  check_format_fixed(st.duration.num, st.duration.den * kClock, 6, text);
  std::fprintf(out, "duration   %s s\n", text);
  // segment counts from 0, so segment 2 prints "3 (the clock restarts)"; with no pack read at all
  // the count is 0, not 1.
  std::fprintf(out, "segments   %" PRIu32 "%s\n", st.pack_count > 0 ? st.segment + 1 : 0,
              st.segment > 0 ? " (the clock restarts)" : "");
  if (info.fatal) std::fprintf(out, "fatal      \"%s\"\n", info.message);
  // The dvd line appears only when the run has NAV state.
  if (st.nav != nullptr) print_dvd(out, dvd_summary(*st.nav));
}

// "underflow 2, overflow 1" or "-".
void print_counts(std::FILE* out, const uint64_t* counts) {
  // Rules come in kRulesInOrder's fixed order; the ", " separator is written only after the first
  // nonzero count, and a stream that broke nothing gets "-".
  bool any = false;
  for (const CheckRule rule : kRulesInOrder.rule) {
    const uint64_t count = counts[static_cast<size_t>(rule)];
    if (count == 0) continue;
    std::fprintf(out, "%s%s %" PRIu64, any ? ", " : "", check_rule_name(rule), count);
    any = true;
  }
  if (!any) std::fprintf(out, "-");
}

// The widths here match the column heads that print_check_summary writes, so the columns line up.
void print_stream(std::FILE* out, const CheckState& st, const CheckStream& s) {
  CheckStreamLine line;
  check_stream_line(st, s, line);
  std::fprintf(out, "%-26s %12s %7s %8s %7s %10s %7s %8s %13s %8s  ", line.stream, line.buffer,
               line.units, line.inferred, line.untimed, line.peak, line.peak_percent, line.pack,
               line.min_slack_ms, line.unit);
  print_counts(out, s.counts);
  std::fprintf(out, "\n");
}

// Stream and time stay "-" when the violation carries none; the amount gets no decimals for rules
// counted in whole units, else 6.
void print_violation(std::FILE* out, const CheckViolation& v) {
  char name[kStreamNameSize] = "-";
  if (v.has_stream) units_stream_name(v.key, name);
  char time[64] = "-";
  if (v.has_time) check_format_fixed(v.time.num, v.time.den * kClock, 6, time);
  char amount[64];
  check_format_fixed(v.amount_num, v.amount_den, check_rule_whole(v.rule) ? 0 : 6, amount);
  std::fprintf(out, "%-16s %-26s %7" PRIu64 " %12" PRIu64 " %13s  %s %s\n", check_rule_name(v.rule), name,
              v.pack, v.offset, time, amount, check_rule_unit(v.rule));
}

}  // namespace

void check_stream_line(const CheckState& st, const CheckStream& s, CheckStreamLine& line) {
  units_stream_name(s.key, line.stream);
  const CheckModel* m = s.model >= 0 ? &st.models[s.model] : nullptr;
  if (m == nullptr || !s.modelled) {
    // With a model, the peak is its own (0 if it never had one); with no model at all, the
    // stream's own occupancy peak and pack are shown instead.
    const int64_t peak = m != nullptr ? (m->has_peak ? m->peak : 0) : s.occ_peak;
    const uint64_t pack = m != nullptr ? m->peak_pack : s.occ_peak_pack;
    std::snprintf(line.buffer, sizeof line.buffer, "not modelled");
    std::snprintf(line.units, sizeof line.units, "-");
    std::snprintf(line.inferred, sizeof line.inferred, "-");
    std::snprintf(line.untimed, sizeof line.untimed, "-");
    std::snprintf(line.peak, sizeof line.peak, "%" PRId64, peak);
    std::snprintf(line.peak_percent, sizeof line.peak_percent, "-");
    std::snprintf(line.pack, sizeof line.pack, "%" PRIu64, pack);
    std::snprintf(line.min_slack_ms, sizeof line.min_slack_ms, "-");
    std::snprintf(line.unit, sizeof line.unit, "-");
    return;
  }
  bool known = false;
  // check_bs_now reports through known whether the buffer size is known at this point; when it is
  // not, the line says "size unknown" rather than a number.
  const uint32_t bs = check_bs_now(st, *m, known);
  if (known) {
    std::snprintf(line.buffer, sizeof line.buffer, "%" PRIu32, bs);
  } else {
    std::snprintf(line.buffer, sizeof line.buffer, "size unknown");
  }
  std::snprintf(line.units, sizeof line.units, "%" PRIu64, m->units);
  std::snprintf(line.inferred, sizeof line.inferred, "%" PRIu64, m->inferred);
  std::snprintf(line.untimed, sizeof line.untimed, "%" PRIu64, m->untimed);
  std::snprintf(line.peak, sizeof line.peak, "%" PRId64, m->has_peak ? m->peak : 0);
  std::snprintf(line.peak_percent, sizeof line.peak_percent, "-");
  // The percentage needs a peak and a known, nonzero buffer size at that peak, which also keeps
  // the division away from zero; peak 57856 of 231424 gives 25.00.
  if (m->has_peak && m->peak_bs_known && m->peak_bs > 0) {
    check_format_fixed(static_cast<CheckInt128>(m->peak) * 100, m->peak_bs, 2, line.peak_percent);
  }
  std::snprintf(line.pack, sizeof line.pack, "%" PRIu64, m->peak_pack);
  std::snprintf(line.min_slack_ms, sizeof line.min_slack_ms, "-");
  std::snprintf(line.unit, sizeof line.unit, "-");
  if (m->has_slack) {
    // Slack num / (den * 27000) is milliseconds: num 540000, den 1 gives 20.000000; the unit
    // column is filled only when the minimum fell on a numbered unit.
    check_format_fixed(m->min_slack.num, m->min_slack.den * kMsTicks, 6, line.min_slack_ms);
    if (m->min_slack_numbered) std::snprintf(line.unit, sizeof line.unit, "%" PRIu64, m->min_slack_unit);
  }
}

// The output order is the header, the stream table, the notes, then, unless head_only, the listed
// violations, the nav-empty advice and the verdict line.
int print_check_summary(std::FILE* out, const CheckState& st, const CheckRunInfo& info) {
  print_header(out, st, info);
  std::fprintf(out, "\n%-26s %12s %7s %8s %7s %10s %7s %8s %13s %8s  %s\n", "stream", "buffer", "units",
              "inferred", "untimed", "peak", "peak%", "pack", "min_slack_ms", "unit", "broken");
  for (const CheckStream& s : st.streams) {
    // Streams never seen in the walk get no line.
    if (s.seen) print_stream(out, st, s);
  }
  uint64_t dropped = 0;
  // Dropped units are summed over all models into one note.
  for (const CheckModel& m : st.models) dropped += m.dropped;
  if (dropped > 0) {
    std::fprintf(out, "note: %" PRIu64 " units left a full queue before their time, unchecked\n", dropped);
  }
  if (st.out_of_order > 0) {
    std::fprintf(out, "note: %" PRIu64 " violations were written before all earlier ones were known\n",
                st.out_of_order);
  }
  if (st.nav != nullptr && dvd_summary(*st.nav).window_capped) {
    std::fprintf(out, "note: more VOBUs than the search pointers' window holds: some pointers were "
                "judged before all they may point at was read\n");
  }
  if (st.rows_without_model > 0) {
    std::fprintf(out, "note: %" PRIu64 " unit rows were written before their unit left\n",
                st.rows_without_model);
  }

  bool any = false;
  for (const uint64_t total : st.totals) any = any || total > 0;
  // With head_only the verdict line is not printed, but the status is still FAIL for any violation
  // or a fatal condition.
  if (info.head_only) return any || info.fatal ? kCheckFail : kCheckPass;
  if (any) {
    std::fprintf(out, "\n%-16s %-26s %7s %12s %13s  %s\n", "rule", "stream", "pack", "offset", "time_s",
                "amount");
    for (const CheckRule rule : kRulesInOrder.rule) {
      const auto r = static_cast<uint64_t>(rule);
      const uint64_t total = st.totals[r];
      if (total == 0) continue;
      // Each rule owns cfg.listed slots in st.listed, starting at r * listed; with 35 violations
      // and listed 20, 20 lines print, then "(underflow: 35 in all, 20 listed)".
      const uint64_t shown = total < st.cfg.listed ? total : st.cfg.listed;
      for (uint64_t i = 0; i < shown; ++i) print_violation(out, st.listed[r * st.cfg.listed + i]);
      std::fprintf(out, "(%s: %" PRIu64 " in all, %" PRIu64 " listed)\n", check_rule_name(rule),
                  total, shown);
    }
  }
  std::fprintf(out, "\n");
  const uint64_t empty = st.totals[static_cast<size_t>(CheckRule::nav_empty)];
  if (empty > 0) {
    std::fprintf(out, "nav-empty: %" PRIu64 " NAV pack%s %s placeholders a muxer leaves for the authoring "
                "tool: the file is not authored yet.\nAuthor it (or check a muxer's raw output with "
                "--ignore nav-empty,dvd-mux-rate).\n\n",
                empty, empty == 1 ? "" : "s", empty == 1 ? "is a" : "are");
  }
  // PASS needs both no violation of any rule and no fatal condition.
  if (!any && !info.fatal) {
    std::fprintf(out, "PASS\n");
    return kCheckPass;
  }
  std::fprintf(out, "FAIL: ");
  bool first = true;
  for (const CheckRule rule : kRulesInOrder.rule) {
    const uint64_t total = st.totals[static_cast<size_t>(rule)];
    if (total == 0) continue;
    std::fprintf(out, "%s%s %" PRIu64, first ? "" : ", ", check_rule_name(rule), total);
    first = false;
  }
  // "fatal error" takes a separator only if rule counts came before it, so a fatal condition alone
  // prints "FAIL: fatal error".
  if (info.fatal) std::fprintf(out, "%sfatal error", first ? "" : ", ");
  std::fprintf(out, "\n");
  return kCheckFail;
}
