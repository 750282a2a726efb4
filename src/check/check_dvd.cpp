// The DVD-Video structure (src/dvd) inside the check: it sees the same packs, packets, payload
// spans and pictures as the model, and its violations join the model's, in one order of
// offsets, under the same names, counts and verdict.
#include "check/check_state.h"
#include "dvd/dvd_units.h"

namespace {

void on_violation(void* context, const DvdViolation& d) {
  CheckState& st = *static_cast<CheckState*>(context);
  CheckViolation v;
  v.rule = d.rule;
  v.part = d.sub;
  v.pack = d.pack;
  v.offset = d.offset;
  v.has_time = true;
  v.time = CheckTime{d.time_num, d.time_den};
  v.amount_num = d.amount_num;
  v.amount_den = d.amount_den;
  check_violation(st, v);
}

void on_nav_row(void* context, const DvdNavRow& row) {
  const CheckState& st = *static_cast<CheckState*>(context);
  st.cfg.sinks.nav_row(st.cfg.sinks.context, row);
}

size_t read_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  const CheckState& st = *static_cast<CheckState*>(context);
  return st.cfg.sinks.read_at(st.cfg.sinks.context, offset, buf, n);
}

}  // namespace

bool check_dvd_create(CheckState& st) {
  if (!st.dvd || st.cfg.sinks.read_at == nullptr) return true;
  DvdCallbacks cb;
  cb.context = &st;
  cb.violation = on_violation;
  cb.read_at = read_at;
  if (st.cfg.sinks.nav_row != nullptr) cb.nav_row = on_nav_row;
  st.nav = dvd_create(cb, true);
  return st.nav != nullptr;
}

void check_on_picture(void* context, const UnitsPicture& picture) {
  CheckState& st = *static_cast<CheckState*>(context);
  if (st.nav != nullptr) dvd_units_picture(*st.nav, picture);
}

void check_on_sequence_end(void* context, const StreamKey& key, uint64_t pack, uint64_t offset) {
  CheckState& st = *static_cast<CheckState*>(context);
  if (st.nav != nullptr) dvd_units_sequence_end(*st.nav, key, pack, offset);
}
