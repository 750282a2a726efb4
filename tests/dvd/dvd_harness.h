// A small DVD file for the DVD layer's tests: VOBUs of 2048-byte packs (a NAV pack, then video
// packs and optionally one AC3 pack), the pictures of each VOBU, and NAV fields filled with the
// values the layout calls for, which a test then changes. The bytes are kept as a file would
// hold them (the layer reads its NAV packs back through read_at) and the walk is handed to the
// layer the way a caller walking the file would.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "dvd/dvd.h"

namespace dvd_test {

constexpr uint32_t kNone = 0x3FFFFFFF;
constexpr uint32_t kVideo = 0x80000000;

struct NavFields {
  uint32_t pci_lbn = 0, lbn = 0, s_ptm = 0, e_ptm = 0, se_e_ptm = 0, scr = 0, vobu_ea = 0;
  uint32_t ref_ea[3] = {};
  uint16_t vob_idn = 1;
  uint8_t c_idn = 1;
  uint32_t next_video = 0, next_vobu = 0, prev_vobu = 0, prev_video = 0;
  uint32_t fwda[19] = {}, bwda[19] = {};
  uint16_t a_synca[8] = {};
  uint32_t sp_synca[32] = {};
};

struct PictureSpec {
  uint16_t tref = 0;
  uint8_t type = 1;  // 1 I, 2 P, 3 B
  bool gop = false;  // its unit holds a sequence header and a GOP header
  bool has_pts = false;
  uint64_t pts = 0;
  int pack_index = 1;  // within its VOBU
  bool field = false;
  int64_t dur_num = 3600;
  int64_t dur_den = 1;
  uint8_t rate = 3;
};

struct VobuSpec {
  int packs = 20;  // the NAV pack included
  std::vector<PictureSpec> pictures;
  int audio_index = -1;      // the pack holding an AC3 packet, -1 none
  uint32_t payload = 2000;   // video data bytes in each video pack
  std::vector<uint8_t> lead; // bytes before the sequence header at the start of its video data
  bool video = true;
  uint32_t s_ptm = 0;  // the VOBU's right times
  uint32_t e_ptm = 0;
  uint16_t vob = 1;
  uint8_t cell = 1;
  int seq_end_index = -1;  // the pack of a sequence end code, -1 none
};

// 15 frame pictures of 3600 ticks from s (PAL, 0.6 s): I (temporal_reference 2, coded PTS
// s + 7200) with two B pictures before it in display order, then P B B four times; picture
// j in pack j + 1.
inline VobuSpec regular_vobu(uint32_t s, int packs = 20) {
  VobuSpec v;
  v.packs = packs;
  v.s_ptm = s;
  v.e_ptm = s + 15 * 3600;
  static constexpr uint16_t kTref[15] = {2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10, 14, 12, 13};
  for (int j = 0; j < 15; ++j) {
    PictureSpec p;
    p.tref = kTref[j];
    p.type = j == 0 ? 1 : (kTref[j] % 3 == 2 ? 2 : 3);
    p.gop = j == 0;
    p.has_pts = j == 0;
    p.pts = s + 7200;
    p.pack_index = j + 1;
    v.pictures.push_back(p);
  }
  return v;
}

inline uint64_t scr_of(uint64_t pack) { return 1000 + 146 * pack; }

inline void put32(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
  b[pos] = static_cast<uint8_t>(v >> 24);
  b[pos + 1] = static_cast<uint8_t>(v >> 16);
  b[pos + 2] = static_cast<uint8_t>(v >> 8);
  b[pos + 3] = static_cast<uint8_t>(v);
}

inline void put16(std::vector<uint8_t>& b, size_t pos, uint16_t v) {
  b[pos] = static_cast<uint8_t>(v >> 8);
  b[pos + 1] = static_cast<uint8_t>(v);
}

// An MPEG-2 pack header (14 bytes, no stuffing) at the start of b.
inline void pack_header(std::vector<uint8_t>& b, uint64_t scr) {
  const uint8_t h[14] = {0x00, 0x00, 0x01, 0xBA,
                         static_cast<uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)),
                         static_cast<uint8_t>(scr >> 20),
                         static_cast<uint8_t>(((scr >> 12) & 0xF8) | 4 | ((scr >> 13) & 3)),
                         static_cast<uint8_t>(scr >> 5),
                         static_cast<uint8_t>(((scr << 3) & 0xF8) | 4),
                         0x01, 0x01, 0x89, 0xC3, 0xF8};
  std::memcpy(b.data(), h, 14);
}

inline std::vector<uint8_t> nav_pack_bytes(uint64_t scr_base, const NavFields& f) {
  std::vector<uint8_t> b(2048, 0);
  pack_header(b, scr_base);
  const uint8_t sys[6] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12};
  std::memcpy(&b[14], sys, 6);
  const uint8_t pci[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00};
  std::memcpy(&b[38], pci, 7);
  const uint8_t dsi[7] = {0x00, 0x00, 0x01, 0xBF, 0x03, 0xFA, 0x01};
  std::memcpy(&b[1024], dsi, 7);
  put32(b, 45, f.pci_lbn);
  put32(b, 57, f.s_ptm);
  put32(b, 61, f.e_ptm);
  put32(b, 65, f.se_e_ptm);
  put32(b, 1031, f.scr);
  put32(b, 1035, f.lbn);
  put32(b, 1039, f.vobu_ea);
  for (size_t i = 0; i < 3; ++i) put32(b, 1043 + 4 * i, f.ref_ea[i]);
  put16(b, 1055, f.vob_idn);
  b[1058] = f.c_idn;
  put32(b, 1265, f.next_video);
  for (size_t i = 0; i < 19; ++i) put32(b, 1269 + 4 * i, f.fwda[i]);
  put32(b, 1345, f.next_vobu);
  put32(b, 1349, f.prev_vobu);
  for (size_t i = 0; i < 19; ++i) put32(b, 1353 + 4 * i, f.bwda[i]);
  put32(b, 1429, f.prev_video);
  for (size_t i = 0; i < 8; ++i) put16(b, 1433 + 2 * i, f.a_synca[i]);
  for (size_t i = 0; i < 32; ++i) put32(b, 1449 + 4 * i, f.sp_synca[i]);
  return b;
}

// A pack of one packet (PES header with an optional PTS) and a padding packet after it.
inline std::vector<uint8_t> data_pack(uint64_t scr_base, uint8_t id,
                                      const std::vector<uint8_t>& payload, bool has_pts,
                                      uint64_t pts, size_t& payload_at) {
  std::vector<uint8_t> b(2048, 0xFF);
  pack_header(b, scr_base);
  const size_t header = 9 + (has_pts ? 5 : 0);
  const size_t length = header - 6 + payload.size();
  b[14] = 0;
  b[15] = 0;
  b[16] = 1;
  b[17] = id;
  b[18] = static_cast<uint8_t>(length >> 8);
  b[19] = static_cast<uint8_t>(length);
  b[20] = 0x81;
  b[21] = has_pts ? 0x80 : 0x00;
  b[22] = has_pts ? 5 : 0;
  if (has_pts) {
    b[23] = static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E));
    b[24] = static_cast<uint8_t>(pts >> 22);
    b[25] = static_cast<uint8_t>(((pts >> 14) & 0xFE) | 1);
    b[26] = static_cast<uint8_t>(pts >> 7);
    b[27] = static_cast<uint8_t>(((pts << 1) & 0xFE) | 1);
  }
  payload_at = 14 + header;
  std::memcpy(&b[payload_at], payload.data(), payload.size());
  const size_t pad_at = payload_at + payload.size();
  const size_t pad = 2048 - pad_at - 6;
  b[pad_at] = 0;
  b[pad_at + 1] = 0;
  b[pad_at + 2] = 1;
  b[pad_at + 3] = 0xBE;
  b[pad_at + 4] = static_cast<uint8_t>(pad >> 8);
  b[pad_at + 5] = static_cast<uint8_t>(pad);
  return b;
}

struct DvdFile {
  std::vector<VobuSpec> vobus;
  std::vector<uint64_t> nav_pack;  // pack number of each NAV pack
  std::vector<NavFields> fields;   // right values, then changed by the test
  int lead_packs = 0;              // video packs before the first NAV pack
  uint8_t extra_audio_id = 0;      // the AC3 packs also carry an audio packet of this id

  explicit DvdFile(std::vector<VobuSpec> v, int lead = 0);
  uint64_t total_packs() const {
    return nav_pack.empty() ? static_cast<uint64_t>(lead_packs)
                            : nav_pack.back() + static_cast<uint64_t>(vobus.back().packs);
  }
};

// The VOBU at or after i (forward) or at or before i (backward) of i's cell whose times cover
// the target time: its s_ptm at or before hi and its e_ptm after lo.
inline uint32_t step_pointer(const DvdFile& f, size_t i, bool forward, int64_t h) {
  const VobuSpec& v = f.vobus[i];
  const int64_t s = v.s_ptm;
  const int64_t lo = forward ? s + 45000 * h : s - 45045 * h;
  const int64_t hi = forward ? s + 45045 * h : s - 45000 * h;
  for (size_t k = i;; forward ? ++k : --k) {
    if (k >= f.vobus.size()) break;
    const VobuSpec& u = f.vobus[k];
    if (u.vob == v.vob && u.cell == v.cell && u.s_ptm <= hi && u.e_ptm > lo) {
      const uint64_t d = forward ? f.nav_pack[k] - f.nav_pack[i] : f.nav_pack[i] - f.nav_pack[k];
      return static_cast<uint32_t>(d) | (u.video ? kVideo : 0);
    }
    if (!forward && k == 0) break;
  }
  return kNone;
}

inline uint32_t neighbour(const DvdFile& f, size_t i, bool forward, bool want_video) {
  const VobuSpec& v = f.vobus[i];
  for (size_t k = i;;) {
    if (forward ? k + 1 >= f.vobus.size() : k == 0) break;
    k = forward ? k + 1 : k - 1;
    const VobuSpec& u = f.vobus[k];
    if (u.vob != v.vob || u.cell != v.cell) break;
    if (want_video && !u.video) continue;
    const uint64_t d = forward ? f.nav_pack[k] - f.nav_pack[i] : f.nav_pack[i] - f.nav_pack[k];
    return static_cast<uint32_t>(d) | (u.video ? kVideo : 0);
  }
  return want_video ? kNone | kVideo : kNone;
}

inline DvdFile::DvdFile(std::vector<VobuSpec> v, int lead) : vobus(std::move(v)), lead_packs(lead) {
  uint64_t pack = static_cast<uint64_t>(lead);
  for (const VobuSpec& s : vobus) {
    nav_pack.push_back(pack);
    pack += static_cast<uint64_t>(s.packs);
  }
  for (size_t i = 0; i < vobus.size(); ++i) {
    const VobuSpec& s = vobus[i];
    NavFields n;
    n.pci_lbn = n.lbn = static_cast<uint32_t>(nav_pack[i]);
    n.scr = static_cast<uint32_t>(scr_of(nav_pack[i]));
    n.s_ptm = s.s_ptm;
    n.e_ptm = s.e_ptm;
    n.se_e_ptm = s.seq_end_index >= 0 ? s.e_ptm : 0;
    n.vobu_ea = static_cast<uint32_t>(s.packs - 1);
    int refs = 0;
    for (const PictureSpec& p : s.pictures) {
      if (p.type > 2) continue;
      for (int r = refs; r < 3; ++r) n.ref_ea[r] = static_cast<uint32_t>(p.pack_index);
      if (++refs == 3) break;
    }
    n.vob_idn = s.vob;
    n.c_idn = s.cell;
    n.next_video = neighbour(*this, i, true, true);
    n.next_vobu = neighbour(*this, i, true, false);
    n.prev_vobu = neighbour(*this, i, false, false);
    n.prev_video = neighbour(*this, i, false, true);
    static constexpr int64_t kFwd[19] = {240, 120, 60, 20, 15, 14, 13, 12, 11, 10,
                                         9,   8,   7,  6,  5,  4,  3,  2,  1};
    for (size_t k = 0; k < 19; ++k) {
      n.fwda[k] = step_pointer(*this, i, true, kFwd[k]);
      n.bwda[k] = step_pointer(*this, i, false, kFwd[18 - k]);
    }
    if (s.audio_index > 0) n.a_synca[0] = static_cast<uint16_t>(s.audio_index);
    fields.push_back(n);
  }
}

struct DvdRun {
  std::vector<uint8_t> file;
  std::vector<DvdViolation> violations;
  std::vector<DvdNavRow> rows;
  DvdSummary summary;
  uint64_t max_pending_passed = 0;  // violations reported below the pending offset: 0
  size_t rows_before_end = 0;       // rows written before the data ended
};

struct Walk {
  DvdRun* run;
  DvdState* st;
  uint64_t end;
  uint64_t packet = 0;
  uint64_t pending_before = 0;
};

inline size_t read_at(void* c, uint64_t offset, uint8_t* buf, size_t n) {
  const auto& w = *static_cast<Walk*>(c);
  const uint64_t size = w.run->file.size();
  if (offset >= size) return 0;
  if (n > size - offset) n = static_cast<size_t>(size - offset);
  std::memcpy(buf, w.run->file.data() + offset, n);
  return n;
}

// Lays the file out, lets patch change its bytes, and walks it; end_at: where the data ends
// (0: the end of the file), as after a fatal condition there; lag: packs by which the pictures
// come after their own pack (a video framer that holds a unit open), told by
// dvd_pictures_until.
inline DvdRun run_file(const DvdFile& f,
                       const std::function<void(std::vector<uint8_t>&)>& patch = {},
                       uint64_t end_at = 0, uint64_t lag = 0) {
  DvdRun run;
  // Pack kinds: 0 video, 1 NAV, 2 audio; and the pictures and sequence end of each pack.
  struct PackPlan {
    int kind = 0;
    int vobu = -1;
    int index = 0;
  };
  std::vector<PackPlan> plan;
  for (int i = 0; i < f.lead_packs; ++i) plan.push_back(PackPlan{0, -1, i + 1});
  for (size_t i = 0; i < f.vobus.size(); ++i) {
    for (int k = 0; k < f.vobus[i].packs; ++k) {
      const int kind = k == 0 ? 1 : (k == f.vobus[i].audio_index || !f.vobus[i].video ? 2 : 0);
      plan.push_back(PackPlan{kind, static_cast<int>(i), k});
    }
  }
  // The payload of a data pack (AC3 or video; the VOBU's first video data begins with its
  // lead bytes and a sequence header code).
  auto payload_of = [&f, &plan](size_t p) {
    const PackPlan& pp = plan[p];
    std::vector<uint8_t> payload;
    if (pp.kind == 2) {
      payload.assign(1500, 0x55);
      const uint8_t ac3[6] = {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77};  // substream header, sync
      for (size_t i = 0; i < 6; ++i) payload[i] = ac3[i];
      return payload;
    }
    const VobuSpec* v = pp.vobu >= 0 ? &f.vobus[static_cast<size_t>(pp.vobu)] : nullptr;
    payload.assign(v != nullptr ? v->payload : 2000, 0xAA);
    const bool first = pp.index == 1 || (v != nullptr && v->audio_index == 1 && pp.index == 2);
    if (first && v != nullptr) {
      std::vector<uint8_t> start = v->lead;
      const uint8_t seq[4] = {0x00, 0x00, 0x01, 0xB3};
      start.insert(start.end(), seq, seq + 4);
      std::memcpy(payload.data(), start.data(), std::min(start.size(), payload.size()));
    }
    return payload;
  };
  std::vector<size_t> payload_at(plan.size(), 0);
  run.file.reserve(plan.size() * 2048);
  for (size_t p = 0; p < plan.size(); ++p) {
    const PackPlan& pp = plan[p];
    std::vector<uint8_t> bytes;
    if (pp.kind == 1) {
      bytes = nav_pack_bytes(scr_of(p), f.fields[static_cast<size_t>(pp.vobu)]);
    } else {
      bytes = data_pack(scr_of(p), pp.kind == 2 ? 0xBD : 0xE0, payload_of(p), false, 0,
                        payload_at[p]);
    }
    run.file.insert(run.file.end(), bytes.begin(), bytes.end());
  }
  if (patch) patch(run.file);

  Walk w{&run, nullptr, end_at != 0 ? end_at : run.file.size()};
  DvdCallbacks cb;
  cb.context = &w;
  cb.violation = [](void* c, const DvdViolation& v) {
    auto& walk = *static_cast<Walk*>(c);
    if (v.offset < walk.pending_before) walk.run->max_pending_passed += 1;
    walk.run->violations.push_back(v);
  };
  cb.nav_row = [](void* c, const DvdNavRow& r) { static_cast<Walk*>(c)->run->rows.push_back(r); };
  cb.read_at = read_at;
  w.st = dvd_create(cb, true);
  DvdState& st = *w.st;
  struct Held {
    uint64_t due;
    DvdPicture pic;
    uint64_t end_pack;
  };
  std::vector<Held> held;
  auto deliver = [&](uint64_t upto) {
    size_t k = 0;
    for (; k < held.size() && held[k].due <= upto; ++k) {
      dvd_picture(st, held[k].pic);
      dvd_picture_end(st, held[k].end_pack, held[k].pic.offset);
    }
    held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(k));
    if (lag > 0) dvd_pictures_until(st, held.empty() ? ~uint64_t{0} : held[0].pic.unit_offset);
  };
  for (size_t p = 0; p < plan.size() && p * 2048 < w.end; ++p) {
    w.pending_before = dvd_pending_offset(st);
    const uint64_t at = p * 2048;
    const PackPlan& pp = plan[p];
    deliver(p);
    dvd_pack(st, DvdPack{p, at, scr_of(p), 0, 25200, true});
    if (pp.kind == 1) {
      dvd_packet(st, DvdPacket{w.packet++, at + 38, 0xBF, false, 0, at + 44, 980});
      dvd_packet(st, DvdPacket{w.packet++, at + 1024, 0xBF, false, 0, at + 1030, 1018});
      continue;
    }
    const uint8_t id = pp.kind == 2 ? 0xBD : 0xE0;
    const std::vector<uint8_t> pl = payload_of(p);
    DvdPacket pk{w.packet++, at + 14, id, id == 0xBD, 0x80, at + payload_at[p],
                 static_cast<int64_t>(pl.size())};
    dvd_packet(st, pk);
    const size_t half = pl.size() / 3;  // spans split anywhere
    dvd_data(st, pl.data(), half);
    dvd_data(st, pl.data() + half, pl.size() - half);
    if (pp.kind == 2 && f.extra_audio_id != 0) {
      dvd_packet(st, DvdPacket{w.packet++, at + 1600, f.extra_audio_id, false, 0, at + 1609, 10});
    }
    dvd_packet(st, DvdPacket{w.packet++, at + payload_at[p] + pl.size(), 0xBE, false, 0,
                             at + payload_at[p] + pl.size() + 6, 0});
    if (pp.vobu < 0) continue;
    const VobuSpec& v = f.vobus[static_cast<size_t>(pp.vobu)];
    for (const PictureSpec& ps : v.pictures) {
      if (ps.pack_index != pp.index) continue;
      DvdPicture pic;
      pic.pack = p;
      pic.offset = at + payload_at[p] + 100;
      pic.temporal_reference = ps.tref;
      pic.coding_type = ps.type;
      pic.gop_start = ps.gop;
      pic.has_gop_header = ps.gop;
      pic.unit_pack = p;
      pic.unit_offset = ps.gop ? at + payload_at[p] + (v.lead.size() + (pp.index == 1 ? 0 : 50))
                               : pic.offset;
      pic.frame_rate_code = ps.rate;
      pic.field_picture = ps.field;
      pic.has_duration = ps.dur_den > 0;
      pic.duration_num = ps.dur_num;
      pic.duration_den = ps.dur_den;
      pic.has_pts = ps.has_pts;
      pic.pts = ps.pts;
      held.push_back(Held{p + lag, pic, p});
    }
    deliver(p);
    if (v.seq_end_index == pp.index) dvd_sequence_end(st, p, at + payload_at[p] + pl.size() - 4);
  }
  deliver(~uint64_t{0});
  w.pending_before = dvd_pending_offset(st);
  run.rows_before_end = run.rows.size();
  dvd_end(st, w.end < run.file.size() ? w.end : run.file.size());
  run.summary = dvd_summary(st);
  dvd_destroy(w.st);
  return run;
}

}  // namespace dvd_test
