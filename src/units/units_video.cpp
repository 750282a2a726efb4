// MPEG-1 and MPEG-2 video: a unit is one coded picture with the headers in front of it. A unit
// begins at a sequence header, group of pictures or picture start code that follows slice data
// or a sequence_end_code (or at the first of them in the stream), with the start code taken
// from the two zero bytes right before its 0x01. Start code prefixes 0x00 0x00 0x01 are found
// with the run's pattern search (vector instructions where the processor has them); a start
// code split over packets is finished with the next span. The headers read:
// picture_coding_type (the kind, from the unit's first picture), frame_rate_code, the sequence
// extension (progressive_sequence, frame rate extension) and the picture coding extension
// (picture_structure, repeat_first_field). A unit with more than one picture start code (a
// picture header cut off by another before any slice) lasts as its last picture, the one whose
// slices it holds: the sequence in force before that start code, and the extension right after it.
#include <cstring>

#include "units/units_codec.h"
#include "units/units_state.h"

namespace {

constexpr uint8_t kPicture = 0x00;
constexpr uint8_t kSliceLast = 0xAF;
constexpr uint8_t kUserData = 0xB2;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGroup = 0xB8;

const char* picture_kind(uint32_t type) {
  switch (type) {
    case 1: return "I";
    case 2: return "P";
    case 3: return "B";
    case 4: return "D";
    default: return "?";
  }
}

void close_unit(UnitsState& st, UnitsStream& s, int64_t end) {
  const UnitsVideo& v = s.video;
  // A unit without a picture lasts one frame period of the sequence in force.
  const UnitsSequence& q = v.pic_seen ? v.pic_seq : v.seq;
  Ticks dur;
  bool has_dur = false;
  if (q.seen) {
    const uint8_t n = q.mpeg2 ? q.ext_n : 0;
    const uint8_t d = q.mpeg2 ? q.ext_d : 0;
    has_dur = units_video_frame_period(q.frame_rate_code, n, d, dur);
  }
  if (has_dur && q.mpeg2 && v.pic_ext_seen) {
    if (v.structure == 1 || v.structure == 2) {
      dur = units_ticks(dur.num, UnitsInt128{dur.den} * 2);
    } else if (!q.progressive && v.rff) {
      dur = units_ticks(dur.num * 3, UnitsInt128{dur.den} * 2);
    }
  }
  if (st.cb.picture != nullptr && v.pic_seen && s.open >= 0) {
    const UnitRecord& rec = st.slots[s.open].rec;
    UnitsPicture p;
    p.key = s.key;
    p.pack = v.pic_loc.pack;
    p.offset = v.pic_loc.offset;
    p.temporal_reference = v.tref;
    p.coding_type = v.coding_type;
    p.has_sequence_header = v.unit_seq;
    p.has_gop_header = v.unit_gop;
    p.unit_pack = rec.pack;
    p.unit_offset = rec.offset;
    p.frame_rate_code = q.seen ? q.frame_rate_code : 0;
    p.field_picture = q.mpeg2 && v.pic_ext_seen && (v.structure == 1 || v.structure == 2);
    p.has_duration = has_dur;
    p.duration = dur;
    p.has_pts = rec.has_pts;
    p.pts = rec.pts;
    const UnitsLoc last = v.pic_ended ? v.pic_end : units_loc(s, end - 1);
    p.end_pack = last.pack;
    p.end_offset = last.offset;
    st.cb.picture(st.cb.context, p);
  }
  units_close(st, s, end, has_dur, dur);
}

// The bytes gathered after a start code.
void parse_header(UnitsState& st, UnitsStream& s) {
  UnitsVideo& v = s.video;
  const uint8_t* h = v.hdr;
  if (v.hdr_code == kPicture) {
    if (v.first_picture && s.open >= 0) {
      st.slots[s.open].rec.kind = picture_kind(static_cast<uint32_t>(h[1] >> 3) & 7);
      v.tref = static_cast<uint16_t>((h[0] << 2) | (h[1] >> 6));
      v.coding_type = static_cast<uint8_t>((h[1] >> 3) & 7);
    }
  } else if (v.hdr_code == kSequenceHeader) {
    v.seq = UnitsSequence{};
    v.seq.seen = true;
    v.seq.frame_rate_code = h[3] & 0x0F;
  } else if (v.hdr_code == kExtension) {
    const uint32_t id = static_cast<uint32_t>(h[0] >> 4);
    if (id == 1 && v.ext_follows_seq) {
      v.seq.mpeg2 = true;
      v.seq.progressive = (h[1] & 0x08) != 0;
      v.seq.ext_n = static_cast<uint8_t>((h[5] >> 5) & 3);
      v.seq.ext_d = h[5] & 0x1F;
    } else if (id == 8 && v.ext_follows_pic) {
      v.pic_ext_seen = true;
      v.structure = h[2] & 3;
      v.rff = (h[3] & 0x02) != 0;
    }
  }
}

// Takes up to the bytes still needed after a start code; parses once all are there.
void gather(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n) {
  UnitsVideo& v = s.video;
  size_t take = static_cast<size_t>(v.hdr_need - v.hdr_got);
  if (take > n) take = n;
  std::memcpy(v.hdr + v.hdr_got, d, take);
  v.hdr_got = static_cast<uint8_t>(v.hdr_got + take);
  if (v.hdr_got == v.hdr_need) {
    v.hdr_need = 0;
    v.hdr_got = 0;
    parse_header(st, s);
  }
}

// A start code with code byte c whose first byte is at position first.
void start_code(UnitsState& st, UnitsStream& s, uint8_t c, int64_t first) {
  UnitsVideo& v = s.video;
  v.hdr_need = 0;  // a start code ends whatever header came before it
  v.hdr_got = 0;
  if (c >= 0x01 && c <= kSliceLast) {  // most start codes: inside a picture, no header to read
    v.ext_follows_seq = false;
    v.ext_follows_pic = false;
    v.after_slice = true;
    v.hdr_code = c;
    return;
  }
  // The sequence extension is the start code right after its sequence header, or none.
  v.ext_follows_seq = c == kExtension && v.hdr_code == kSequenceHeader;
  // The picture coding extension is the start code right after its picture header, or none.
  v.ext_follows_pic = c == kExtension && v.hdr_code == kPicture;
  // The first start code after a unit's picture start code that is not slice, extension or
  // user data ends the picture.
  const bool inside_picture = (c >= 0x01 && c <= kSliceLast) || c == kExtension || c == kUserData;
  if (v.have_unit && v.pic_seen && !v.pic_ended && !inside_picture && first > 0) {
    v.pic_ended = true;
    v.pic_end = units_loc(s, first - 1);
  }
  if ((c == kSequenceHeader || c == kGroup || c == kPicture) && (!v.have_unit || v.after_slice)) {
    if (v.have_unit) close_unit(st, s, first);
    units_open(st, s, "");  // a unit without a picture header has no kind
    v.have_unit = true;
    v.after_slice = false;
    v.pic_seen = false;
    v.pic_ext_seen = false;
    v.rff = false;
    v.structure = 3;
    v.unit_seq = false;
    v.unit_gop = false;
    v.pic_ended = false;
    v.coding_type = 0;
    v.tref = 0;
  }
  if (c == kSequenceHeader) v.unit_seq = true;
  if (c == kGroup) v.unit_gop = true;
  if (c == kSequenceEnd && st.cb.sequence_end != nullptr) {
    const UnitsLoc at = units_loc(s, first);
    st.cb.sequence_end(st.cb.context, s.key, at.pack, at.offset);
  }
  if ((c >= 0x01 && c <= kSliceLast) || c == kSequenceEnd) v.after_slice = true;
  v.hdr_code = c;
  if (c == kPicture) {
    units_anchor(st, s, first);
    if (!v.pic_seen) v.pic_loc = units_loc(s, first);
    v.first_picture = !v.pic_seen;
    // Unknown until its picture_coding_type comes: the data may end first.
    if (v.first_picture && s.open >= 0) st.slots[s.open].rec.kind = picture_kind(0);
    v.pic_seen = true;
    v.pic_seq = v.seq;
    v.pic_ext_seen = false;
    v.rff = false;
    v.structure = 3;
    v.hdr_need = 2;
  } else if (c == kSequenceHeader) {
    v.hdr_need = 4;
  } else if (c == kExtension) {
    v.hdr_need = 6;
  }
}

// The start code prefixes of one span, found by the run's pattern search a batch at a time.
struct PrefixSearch {
  int32_t hits[kScanHits];
  int32_t count = 0;    // hits in the batch
  int32_t next = 0;     // the next hit to hand out
  int32_t resume = -1;  // where the next batch starts; -1 before the first
};

// The index of the 0x01 of the first start code prefix whose 0x01 lies at or after i: its two
// bytes before are zeros, in the span or, for the span's first two bytes, in the stream's data
// before it (zeros_before: 0, 1, or 2 for two or more). n when there is none. Calls come with
// rising i.
size_t next_prefix_end(ScanPath path, PrefixSearch& search, const uint8_t* d, size_t i, size_t n,
                       uint8_t zeros_before) {
  if (i == 0 && n >= 1 && d[0] == 0x01 && zeros_before >= 2) return 0;
  if (i <= 1 && n >= 2 && d[1] == 0x01 && d[0] == 0x00 && zeros_before >= 1) return 1;
  if (n < 3) return n;
  const auto to = static_cast<int32_t>(n - 2);  // prefixes d[k..k+2] with k < n - 2
  for (;;) {
    while (search.next < search.count) {
      const auto j = static_cast<size_t>(search.hits[search.next]) + 2;
      if (j >= i) return j;
      ++search.next;
    }
    if (search.resume >= to) return n;
    const int32_t from = search.resume < 0 ? 0 : search.resume;
    search.count = find_start_code_prefixes(path, d, from, to, search.hits, &search.resume);
    search.next = 0;
  }
}

}  // namespace

bool units_video_frame_period(uint8_t frame_rate_code, uint8_t ext_n, uint8_t ext_d, Ticks& out) {
  // frames per second as num / den by frame_rate_code 1-8
  static constexpr int64_t kNum[9] = {0, 24000, 24, 25, 30000, 30, 50, 60000, 60};
  static constexpr int64_t kDen[9] = {0, 1001, 1, 1, 1001, 1, 1, 1001, 1};
  if (frame_rate_code < 1 || frame_rate_code > 8) return false;
  const UnitsInt128 num = UnitsInt128{27000000} * kDen[frame_rate_code] * (ext_d + 1);
  const UnitsInt128 den = UnitsInt128{kNum[frame_rate_code]} * (ext_n + 1);
  out = units_ticks(num, den);
  return true;
}

void units_video_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n,
                      int64_t span_pos) {
  UnitsVideo& v = s.video;
  size_t i = 0;
  const uint8_t zeros_before = v.zeros;
  if (v.code_pending) {
    v.code_pending = false;
    start_code(st, s, d[0], v.code_first);
    i = 1;
  }
  if (v.hdr_need != 0) gather(st, s, d + i, n - i);
  PrefixSearch search;
  while (i < n) {
    const size_t j = next_prefix_end(st.scan_path, search, d, i, n, zeros_before);
    if (j >= n) break;
    const int64_t first = span_pos + static_cast<int64_t>(j) - 2;
    if (j + 1 >= n) {
      v.code_pending = true;
      v.code_first = first;
      break;
    }
    start_code(st, s, d[j + 1], first);
    i = j + 2;
    if (v.hdr_need != 0) gather(st, s, d + i, n - i);
  }
  if (n >= 2) {
    v.zeros = d[n - 1] != 0 ? 0 : (d[n - 2] != 0 ? 1 : 2);
  } else if (d[0] != 0) {
    v.zeros = 0;
  } else if (v.zeros < 2) {
    ++v.zeros;
  }
}

void units_video_finish(UnitsState& st, UnitsStream& s) {
  if (s.video.have_unit && s.open >= 0) close_unit(st, s, s.pos);
}
