// A small DVD file for the DVD layer's tests: VOBUs laid out one after another, each with the
// NAV fields its layout calls for (the search pointers by their definition on a plain file:
// the VOBU of the cell whose times take in the target time), which a test then changes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dvd/dvd_bytes.h"

namespace dvd_test {

struct DvdFile {
  std::vector<VobuLayout> vobus;
  std::vector<uint64_t> nav_pack;  // pack number of each NAV pack
  std::vector<NavFields> fields;   // right values, then changed by the test
  int lead_packs = 0;              // video packs before the first NAV pack
  uint8_t extra_audio_id = 0;      // the AC3 packs also carry an audio packet of this id

  explicit DvdFile(std::vector<VobuLayout> v, int lead = 0);
  uint64_t total_packs() const {
    return nav_pack.empty() ? static_cast<uint64_t>(lead_packs)
                            : nav_pack.back() + static_cast<uint64_t>(vobus.back().packs);
  }
};

// The VOBU at or after i (forward) or at or before i (backward) of i's cell whose times cover
// the target time: its s_ptm at or before hi and its e_ptm after lo.
inline uint32_t step_pointer(const DvdFile& f, size_t i, bool forward, int64_t h) {
  const VobuLayout& v = f.vobus[i];
  const int64_t s = v.s_ptm;
  const int64_t lo = forward ? s + 45000 * h : s - 45045 * h;
  const int64_t hi = forward ? s + 45045 * h : s - 45000 * h;
  for (size_t k = i;; forward ? ++k : --k) {
    if (k >= f.vobus.size()) break;
    const VobuLayout& u = f.vobus[k];
    if (u.vob == v.vob && u.cell == v.cell && u.s_ptm <= hi && u.e_ptm > lo) {
      const uint64_t d = forward ? f.nav_pack[k] - f.nav_pack[i] : f.nav_pack[i] - f.nav_pack[k];
      return static_cast<uint32_t>(d) | (u.video ? kVideo : 0);
    }
    if (!forward && k == 0) break;
  }
  return kNone;
}

inline uint32_t neighbour(const DvdFile& f, size_t i, bool forward, bool want_video) {
  const VobuLayout& v = f.vobus[i];
  for (size_t k = i;;) {
    if (forward ? k + 1 >= f.vobus.size() : k == 0) break;
    k = forward ? k + 1 : k - 1;
    const VobuLayout& u = f.vobus[k];
    if (u.vob != v.vob || u.cell != v.cell) break;
    if (want_video && !u.video) continue;
    const uint64_t d = forward ? f.nav_pack[k] - f.nav_pack[i] : f.nav_pack[i] - f.nav_pack[k];
    return static_cast<uint32_t>(d) | (u.video ? kVideo : 0);
  }
  return want_video ? kNone | kVideo : kNone;
}

inline DvdFile::DvdFile(std::vector<VobuLayout> v, int lead) : vobus(std::move(v)), lead_packs(lead) {
  uint64_t pack = static_cast<uint64_t>(lead);
  for (const VobuLayout& s : vobus) {
    nav_pack.push_back(pack);
    pack += static_cast<uint64_t>(s.packs);
  }
  for (size_t i = 0; i < vobus.size(); ++i) {
    const VobuLayout& s = vobus[i];
    NavFields n;
    n.pci_lbn = n.lbn = static_cast<uint32_t>(nav_pack[i]);
    n.scr = static_cast<uint32_t>(scr_of(nav_pack[i]));
    n.s_ptm = s.s_ptm;
    n.e_ptm = s.e_ptm;
    n.se_e_ptm = s.seq_end_index >= 0 ? s.e_ptm : 0;
    n.vobu_ea = static_cast<uint32_t>(s.packs - 1);
    int refs = 0;
    for (const PictureLayout& p : s.pictures) {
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

}  // namespace dvd_test
