// MPEG audio, AC3 and DTS: frames found by their sync word and sized by their header. After a
// frame its computed end must hold a valid header; if it does not, framing is lost there and
// the next valid sync word is searched from that byte on (the bytes skipped are the loss and
// belong to the next frame). Known frame lengths are skipped whole; only searches look at
// bytes, with memchr on the sync word's first byte. A header may be split over spans: the last
// data bytes before each span are kept so that a candidate can be read across the seam.
#include <cstring>

#include "units/units_codec.h"
#include "units/units_state.h"

namespace {

enum SyncMode : uint8_t {
  kFirst,  // before the stream's first frame
  kFrame,  // in a frame of known length
  kCheck,  // at a frame's end: its header decides
  kLost,   // framing lost: searching
  kFree,   // in a free-format frame: it ends at the next valid sync word
};

uint32_t header_bytes(UnitsKind kind) {
  if (kind == UnitsKind::ac3) return kAc3HeaderBytes;
  if (kind == UnitsKind::dts) return kDtsHeaderBytes;
  return kMpaHeaderBytes;
}

uint8_t sync_byte(UnitsKind kind) {
  if (kind == UnitsKind::ac3) return 0x0B;
  if (kind == UnitsKind::dts) return 0x7F;
  return 0xFF;
}

bool valid(UnitsKind kind, const uint8_t* h, SyncHeader& out) {
  if (kind == UnitsKind::ac3) return units_ac3_header(h, out);
  if (kind == UnitsKind::dts) return units_dts_header(h, out);
  return units_mpa_header(h, out);
}

// The span being framed: its bytes and the stream position of the first.
struct Span {
  const uint8_t* d;
  size_t n;
  int64_t pos;
  int64_t end() const { return pos + static_cast<int64_t>(n); }
};

// Copies the `count` bytes from position at, from the kept bytes and the span; false if they
// have not all arrived.
bool peek(const UnitsSync& f, const Span& sp, int64_t at, uint32_t count, uint8_t* out) {
  if (at + count > sp.end()) return false;
  const int64_t kept_from = sp.pos - f.hist_len;
  if (at < kept_from) return false;
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t p = at + k;
    out[k] = p >= sp.pos ? sp.d[p - sp.pos] : f.hist[p - kept_from];
  }
  return true;
}

// The next valid sync word at or after f.scan whose header has arrived.
bool search(UnitsSync& f, UnitsKind kind, const Span& sp, int64_t& found, SyncHeader& sh) {
  const uint32_t hb = header_bytes(kind);
  int64_t q = f.scan;
  if (q < sp.pos - f.hist_len) q = sp.pos - f.hist_len;
  uint8_t h[16];
  while (q < sp.pos) {
    if (!peek(f, sp, q, hb, h)) {
      f.scan = q;
      return false;
    }
    if (valid(kind, h, sh)) {
      found = q;
      return true;
    }
    ++q;
  }
  if (sp.n >= hb) {
    const size_t limit = sp.n - hb + 1;  // candidates that fit in the span
    size_t j = static_cast<size_t>(q - sp.pos);
    const uint8_t first = sync_byte(kind);
    while (j < limit) {
      const void* hit = std::memchr(sp.d + j, first, limit - j);
      if (hit == nullptr) {
        j = limit;
        break;
      }
      j = static_cast<size_t>(static_cast<const uint8_t*>(hit) - sp.d);
      if (valid(kind, sp.d + j, sh)) {
        found = sp.pos + static_cast<int64_t>(j);
        return true;
      }
      ++j;
    }
    if (static_cast<int64_t>(j) > q - sp.pos) q = sp.pos + static_cast<int64_t>(j);
  }
  f.scan = q;
  return false;
}

void begin_frame(UnitsState& st, UnitsStream& s, int64_t at, const SyncHeader& sh) {
  UnitsSync& f = s.sync;
  units_open(st, s, "frame");
  units_anchor(st, s, at);
  f.dur = units_audio_duration(sh.samples, sh.rate);
  f.has_dur = true;
  if (sh.length == 0) {
    f.mode = kFree;
    f.scan = at + 4;
  } else {
    f.mode = kFrame;
    f.frame_end = at + sh.length;
  }
}

void keep_tail(UnitsSync& f, const uint8_t* d, size_t n) {
  if (n >= kUnitsHistory) {
    std::memcpy(f.hist, d + n - kUnitsHistory, kUnitsHistory);
    f.hist_len = kUnitsHistory;
    return;
  }
  const auto add = static_cast<uint32_t>(n);
  uint32_t keep = f.hist_len;
  if (keep + add > kUnitsHistory) keep = kUnitsHistory - add;
  std::memmove(f.hist, f.hist + (f.hist_len - keep), keep);
  std::memcpy(f.hist + keep, d, n);
  f.hist_len = keep + add;
}

}  // namespace

void units_sync_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n,
                     int64_t span_pos) {
  UnitsSync& f = s.sync;
  const Span sp{d, n, span_pos};
  uint8_t h[16];
  SyncHeader sh;
  bool more = true;
  while (more) {
    switch (f.mode) {
      case kFrame:
        if (f.frame_end > sp.end()) {
          more = false;
          break;
        }
        units_close(st, s, f.frame_end, f.has_dur, f.dur);
        f.mode = kCheck;
        f.scan = f.frame_end;
        break;
      case kCheck:
        if (!peek(f, sp, f.scan, header_bytes(s.kind), h)) {
          more = false;
          break;
        }
        if (valid(s.kind, h, sh)) {
          begin_frame(st, s, f.scan, sh);
        } else {
          f.mode = kLost;
          f.loss_start = f.scan;
          f.loss_loc = units_loc(s, f.scan);
          f.scan += 1;
        }
        break;
      default: {
        int64_t found = 0;
        if (!search(f, s.kind, sp, found, sh)) {
          more = false;
          break;
        }
        if (f.mode == kLost) {
          units_report_loss(st, s, f.loss_loc.offset, f.loss_loc.pack,
                            static_cast<uint64_t>(found - f.loss_start));
        } else if (f.mode == kFree) {
          units_close(st, s, found, f.has_dur, f.dur);
        }
        begin_frame(st, s, found, sh);
        break;
      }
    }
  }
  keep_tail(f, d, n);
}

// A frame in progress ends with the data; a search still on is a loss to the end; fewer bytes
// than a header after the last frame make no unit.
void units_sync_finish(UnitsState& st, UnitsStream& s) {
  UnitsSync& f = s.sync;
  if (f.mode == kFrame || f.mode == kFree) {
    units_close(st, s, s.pos, f.has_dur, f.dur);
  } else if (f.mode == kLost) {
    units_report_loss(st, s, f.loss_loc.offset, f.loss_loc.pack,
                      static_cast<uint64_t>(s.pos - f.loss_start));
  }
  f.mode = kFirst;
}
