// The two CSV files: every violation, and every access unit with its place in the model (their
// columns: table/schema.h).
#include "check/program.h"
#include "stats/stream_stats.h"

namespace {

// Times are fractions of 27 MHz clock ticks.
constexpr TableInt128 kClock = 27000000;

void write_time(TableWriter& w, bool present, const CheckTime& t) {
  if (present) {
    // num/den ticks become seconds as num/(den × 27e6); for example, 54000000/1 is 2 seconds.
    table_seconds(w, t.num, t.den * kClock);
  } else {
    // An empty cell keeps later columns in place.
    table_absent(w);
  }
}

}  // namespace

void write_violation_row(TableWriter& w, const CheckViolation& v) {
  table_text(w, check_rule_name(v.rule));
  if (v.has_stream) {
    char name[kStreamNameSize];
    units_stream_name(v.key, name);
    table_text(w, name);
  } else {
    table_absent(w);
  }
  table_unsigned(w, v.pack);
  table_unsigned(w, v.offset);
  write_time(w, v.has_time, v.time);
  // Whole-number rules print the quotient, truncated toward zero by integer division: 7/2 gives 3
  // and -7/2 gives -3.
  if (check_rule_whole(v.rule)) {
    table_signed(w, static_cast<int64_t>(v.amount_num / v.amount_den));
  } else {
    table_seconds(w, v.amount_num, v.amount_den);
  }
  table_end_row(w);
}

void write_unit_row(TableWriter& w, const CheckUnitRow& row) {
  char name[kStreamNameSize];
  units_stream_name(row.key, name);
  table_text(w, name);
  table_unsigned(w, row.unit);
  table_text(w, row.kind);
  table_unsigned(w, row.offset);
  table_unsigned(w, row.size);
  write_time(w, row.has_first, row.first_arrival);
  write_time(w, row.has_last, row.last_arrival);
  write_time(w, row.has_td, row.decode_time);
  // The inferred flag is tied to has_td.
  table_optional(w, row.has_td, row.inferred ? 1 : 0);
  if (row.has_fill) {
    table_signed(w, row.fill);
  } else {
    table_absent(w);
  }
  table_optional(w, row.has_buffer_size, row.buffer_size);
  table_unsigned(w, row.segment);
  table_end_row(w);
}
