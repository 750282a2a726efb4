// DVD subpicture: units run back to back from the stream's first data byte, each sized by the
// 16-bit value in its first two bytes. A size below 4 loses framing; it begins again at the
// first data byte of the next packet with a PTS. Such a packet that begins inside a unit cuts
// the unit there (a loss of the cut unit's bytes). Subpicture units have no duration.
//
// The loss of a bad size is reported at that size field and counts the bytes from there to where
// framing begins again (or to the end of the data); a cut is reported at the first data byte of
// the packet whose PTS cuts, and so is a packet with a PTS that arrives while a size field is
// half read, which restarts framing too (a loss of the bytes since that field began).
#include "units/units_state.h"

namespace {

enum SpuMode : uint8_t { kSize, kUnit, kLost };

const Ticks kNoDuration{};

void restart(UnitsSpu& f, int64_t at) {
  f.mode = kSize;
  f.start = at;
  f.got = 0;
}

}  // namespace

void units_spu_packet(UnitsState& st, UnitsStream& s, bool has_pts) {
  UnitsSpu& f = s.spu;
  if (!has_pts) return;
  const int64_t at = s.pos;
  if (f.mode == kLost) {
    units_report_loss(st, s, f.loss_loc.offset, f.loss_loc.pack,
                      static_cast<uint64_t>(at - f.loss_start));
    restart(f, at);
  } else if (f.mode == kUnit && s.open >= 0) {
    const UnitsSlot& cut = st.slots[s.open];
    const UnitsLoc here = units_loc(s, at);
    units_report_loss(st, s, here.offset, here.pack, static_cast<uint64_t>(at - cut.start));
    units_close(st, s, at, false, kNoDuration);
    restart(f, at);
  } else if (f.mode == kSize && f.got != 0) {
    const UnitsLoc here = units_loc(s, at);
    units_report_loss(st, s, here.offset, here.pack, static_cast<uint64_t>(at - f.start));
    restart(f, at);
  }
}

void units_spu_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n, int64_t span_pos) {
  UnitsSpu& f = s.spu;
  const int64_t end = span_pos + static_cast<int64_t>(n);
  int64_t q = span_pos;
  while (q < end) {
    if (f.mode == kLost) return;
    if (f.mode == kSize) {
      const uint8_t b = d[q - span_pos];
      ++q;
      if (f.got == 0) {
        f.size_hi = b;
        f.got = 1;
        continue;
      }
      f.got = 0;
      const int64_t size = (int64_t{f.size_hi} << 8) | b;
      if (size < 4) {
        f.mode = kLost;
        f.loss_start = f.start;
        f.loss_loc = units_loc(s, f.start);
        return;
      }
      units_open(st, s, "spu");
      units_anchor(st, s, f.start);
      f.end = f.start + size;
      f.mode = kUnit;
      continue;
    }
    q = f.end < end ? f.end : end;
    if (q == f.end) {
      units_close(st, s, q, false, kNoDuration);
      restart(f, q);
    }
  }
}

void units_spu_finish(UnitsState& st, UnitsStream& s) {
  UnitsSpu& f = s.spu;
  if (f.mode == kUnit && s.open >= 0) {
    units_close(st, s, s.pos, false, kNoDuration);
  } else if (f.mode == kLost) {
    units_report_loss(st, s, f.loss_loc.offset, f.loss_loc.pack,
                      static_cast<uint64_t>(s.pos - f.loss_start));
  }
  restart(f, s.pos);
}
