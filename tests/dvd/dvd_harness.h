// The walk of a small DVD file (dvd_file.h) handed to the DVD layer the way a caller walking
// the file would: packs, packets, payload spans in two pieces, the pictures of each pack (or
// some packs later, as from a video framer that holds a unit open), then the end. The bytes are
// kept as a file would hold them: the layer reads its NAV packs back through read_at.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "dvd/dvd.h"
#include "dvd/dvd_file.h"

namespace dvd_test {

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
    const VobuLayout* v = pp.vobu >= 0 ? &f.vobus[static_cast<size_t>(pp.vobu)] : nullptr;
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
    const VobuLayout& v = f.vobus[static_cast<size_t>(pp.vobu)];
    for (const PictureLayout& ps : v.pictures) {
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
