// The DVD layer's entry points: packs, packets, payload spans and the end, as the caller walks
// the file; the lookups by NAV number and by pack; and the violations handed out.
#include <cstdlib>
#include <new>

#include "dvd/dvd_state.h"

namespace {

// The audio stream number (0-7) of a packet and the bit of its kind, or -1.
int audio_number(const DvdPacket& p, uint8_t& kind) {
  // Stream ids 0xC0 to 0xC7 give numbers 0 to 7 with kind bit 8. For example, 0xC3 gives 3.
  if (p.stream_id >= 0xC0 && p.stream_id <= 0xC7) {
    kind = 8;
    return p.stream_id - 0xC0;
  }
  // Private stream 1 (0xBD) is classified only through its substream byte. 0x80 to 0x87 give kind
  // bit 1, 0x88 to 0x8F give bit 2, and 0xA0 to 0xA7 give bit 4. Anything else has no number.
  if (p.stream_id != 0xBD || !p.has_substream) return -1;
  const uint8_t s = p.substream;
  if (s >= 0x80 && s <= 0x87) {
    kind = 1;
    return s - 0x80;
  }
  if (s >= 0x88 && s <= 0x8F) {
    kind = 2;
    return s - 0x88;
  }
  if (s >= 0xA0 && s <= 0xA7) {
    kind = 4;
    return s - 0xA0;
  }
  return -1;
}

// Two streams with one number: the first packet of the second one is reported, once per number.
void note_audio(DvdState& st, const DvdPacket& p) {
  uint8_t kind = 0;
  const int n = audio_number(p, kind);
  if (n < 0) return;
  // The low 8 bits of the pack slot's tag collect the audio numbers seen in this pack, and
  // dvd_pack_entry hands them back as out.audio. pack_tag keeps the upper 24 bits, so bits 0 to 7
  // never collide with it.
  DvdPackSlot& e = st.packs[st.cur.pack % kDvdPackRing];
  e.tag |= 1u << n;
  // A conflict is a new kind bit on a number that already has another kind. For example, 0xC2 sets
  // kinds[2] to 8. A later substream 0x82 brings kind 1, and 8 & 1 is 0, so it is reported once
  // and bit 2 of audio_reported blocks any repeat.
  if ((st.kinds[n] & kind) != 0) return;
  if (st.kinds[n] != 0) {
    st.audio_broken = true;
    if ((st.audio_reported & (1u << n)) == 0) {
      st.audio_reported = static_cast<uint8_t>(st.audio_reported | (1u << n));
      dvd_report(st, CheckRule::dvd_audio_number, 0, st.cur.pack, p.offset, st.cur_scr27, n, 1);
    }
  }
  st.kinds[n] = static_cast<uint8_t>(st.kinds[n] | kind);
}

// Video data of the newest VOBU: its bytes, where it begins, and its first sequence header.
void video_data(DvdState& st, const uint8_t* d, size_t n) {
  // last_video_pack moves even when no VOBU owns the data. dvd_mark_video and drop_pictures read
  // it.
  st.last_video_pack = st.cur.pack;
  if (st.count == 0) return;
  DvdVobu* v = dvd_vobu(st, st.count - 1);
  // Video in packs before the newest NAV pack does not belong to that VOBU.
  if (v == nullptr || st.cur.pack < v->pack) return;
  const uint64_t base = v->video_bytes;
  // A zero byte count means this is the VOBU's first video data, so its pack, payload position and
  // SCR are kept for judge_start's report.
  if (base == 0) {
    v->first_video_pack = st.cur.pack;
    v->first_video_offset = st.pkt_pos;
    v->first_video_scr = st.cur_scr27;
  }
  v->video_bytes += n;
  // The window carries the last bytes across calls and starts as 0xFFFFFFFF. For example, bytes 00
  // 00 01 B3 at positions 0 to 3 give seq_at 0 and first_nonzero 2, which is what judge_start
  // accepts (seq_at + 2). Scanning stops once a header is found.
  for (size_t i = 0; i < n && !v->seq_found; ++i) {
    const uint8_t b = d[i];
    const auto pos = static_cast<int64_t>(base + i);
    if (v->first_nonzero < 0 && b != 0) v->first_nonzero = pos;
    if (b == 0xB3 && (v->window & 0xFFFFFF) == 0x000001) {
      v->seq_found = true;
      v->seq_at = static_cast<uint64_t>(pos - 3);
    }
    v->window = (v->window << 8) | b;
  }
}

}  // namespace

// Only NAV numbers in [oldest, count) are still held. Older ring entries have been reused.
DvdVobu* dvd_vobu(DvdState& st, uint64_t nav) {
  if (nav < st.oldest || nav >= st.count) return nullptr;
  return &st.vobus[nav % kDvdVobuCap];
}

namespace {

// The upper 24 bits hold the lap round the ring plus one. Packs 0 to kDvdPackRing-1 get 0x100, so
// a slot left zero by calloc does not match them.
uint32_t pack_tag(uint64_t pack) {
  return static_cast<uint32_t>((pack / kDvdPackRing + 1) & 0xFFFFFF) << 8;
}

}  // namespace

// Returns false when the slot now holds a later pack or was never written.
bool dvd_pack_entry(const DvdState& st, uint64_t pack, DvdPackEntry& out) {
  const DvdPackSlot& e = st.packs[pack % kDvdPackRing];
  if ((e.tag & ~uint32_t{0xFF}) != pack_tag(pack)) return false;
  out.pack = pack;
  out.scr27 = (static_cast<uint64_t>(e.scr_high & 0xFFF) << 32) | e.scr_low;
  // The slot keeps only the low 20 bits of the segment. These are rebuilt by stepping back their
  // modular distance from the current segment. For example, current 0x100003 and stored 0x00001
  // give (0x100003 - 1) & 0xFFFFF = 2, so the result is 0x100001.
  out.segment = st.segment - ((st.segment - (e.scr_high >> 12)) & 0xFFFFF);
  out.audio = static_cast<uint8_t>(e.tag & 0xFF);
  return true;
}

// Finds the last held VOBU whose NAV pack is at or before pack, assuming vobu_packs rises with NAV
// number. For example, NAV packs 10, 40 and 90 with pack 55: mid 1 (40) moves lo to 1, mid 2 (90)
// moves hi to 2, and the answer is 1.
uint64_t dvd_vobu_of_pack(const DvdState& st, uint64_t pack) {
  if (st.count == st.oldest) return kDvdNone;
  uint64_t lo = st.oldest;
  uint64_t hi = st.count;  // the answer lies in [lo, hi)
  if (st.vobu_packs[lo % kDvdVobuCap] > pack) return kDvdNone;
  if (st.vobu_packs[(hi - 1) % kDvdVobuCap] <= pack) return hi - 1;
  while (hi - lo > 1) {
    const uint64_t mid = lo + (hi - lo) / 2;
    if (st.vobu_packs[mid % kDvdVobuCap] <= pack) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// The time is SCR ticks over 1. The amount's sign moves to the numerator so its denominator is
// never negative.
void dvd_report(DvdState& st, CheckRule rule, uint8_t sub, uint64_t pack, uint64_t offset,
                uint64_t scr27, DvdInt128 amount_num, DvdInt128 amount_den) {
  if (st.cb.violation == nullptr) return;
  DvdViolation v;
  v.rule = rule;
  v.sub = sub;
  v.pack = pack;
  v.offset = offset;
  v.time_num = scr27;
  v.time_den = 1;
  if (amount_den < 0) {
    amount_num = -amount_num;
    amount_den = -amount_den;
  }
  v.amount_num = amount_num;
  v.amount_den = amount_den;
  st.cb.violation(st.cb.context, v);
}

// calloc leaves every ring zeroed. On any failed allocation, dvd_destroy frees whatever did
// succeed.
DvdState* dvd_create(const DvdCallbacks& callbacks, bool is_vob) {
  auto* st = new (std::nothrow) DvdState();
  if (st == nullptr) return nullptr;
  st->cb = callbacks;
  st->is_vob = is_vob;
  st->vobus = static_cast<DvdVobu*>(std::calloc(kDvdVobuCap, sizeof(DvdVobu)));
  st->vobu_packs = static_cast<uint64_t*>(std::calloc(kDvdVobuCap, sizeof(uint64_t)));
  st->packs = static_cast<DvdPackSlot*>(std::calloc(kDvdPackRing, sizeof(DvdPackSlot)));
  st->syncs = static_cast<DvdAudioSync*>(std::calloc(kDvdSyncRing, sizeof(DvdAudioSync)));
  st->group = static_cast<DvdGroupPicture*>(std::calloc(kDvdGroupCap, sizeof(DvdGroupPicture)));
  st->near = static_cast<DvdNear*>(std::calloc(kDvdVobuCap, sizeof(DvdNear)));
  if (st->vobus == nullptr || st->vobu_packs == nullptr || st->packs == nullptr || st->syncs == nullptr ||
      st->group == nullptr || st->near == nullptr) {
    dvd_destroy(st);
    return nullptr;
  }
  return st;
}

void dvd_destroy(DvdState* state) {
  if (state == nullptr) return;
  std::free(state->vobus);
  std::free(state->vobu_packs);
  std::free(state->packs);
  std::free(state->syncs);
  std::free(state->group);
  std::free(state->near);
  delete state;
}

void dvd_pack(DvdState& st, const DvdPack& pack) {
  if (st.ended) return;
  // The SCR is counted in 27 MHz ticks. For example, base 90000 and ext 0 give 27,000,000, which
  // is one second.
  const uint64_t scr27 = pack.scr_base * 300 + pack.scr_ext;
  // The first pack alone decides whether the walk is checked at all. A later SCR that goes
  // backwards starts a new segment, even when checking is off.
  if (!st.have_pack) {
    st.active = st.is_vob && pack.is_mpeg2;
    st.first_offset = pack.offset;
    st.first_scr27 = scr27;
  } else if (scr27 < st.cur_scr27) {
    ++st.segment;
  }
  st.have_pack = true;
  if (!st.active) return;
  st.cur = pack;
  st.cur_scr27 = scr27;
  // confirmed is the furthest file offset known to be present, and dvd_nav_settle compares NAV
  // packs against it.
  if (pack.offset > st.confirmed) st.confirmed = pack.offset;
  DvdPackSlot& e = st.packs[pack.pack % kDvdPackRing];
  e.scr_low = static_cast<uint32_t>(scr27);
  e.scr_high = static_cast<uint32_t>((scr27 >> 32) & 0xFFF) | (st.segment << 12);
  // Rewriting the tag also clears the previous occupant's audio bits.
  e.tag = pack_tag(pack.pack);
  if (st.count > 0) {
    DvdVobu* v = dvd_vobu(st, st.count - 1);
    if (v != nullptr && pack.pack > v->last_pack) v->last_pack = pack.pack;
  }
  // Payload arriving before this pack's first packet is not taken as video. After that, NAV packs
  // may settle and VOBUs may be judged.
  st.pkt_video = false;
  dvd_nav_settle(st);
  dvd_judge_ready(st);
}

void dvd_packet(DvdState& st, const DvdPacket& packet) {
  // This is cleared before the early returns, so a skipped packet's payload is never counted.
  st.pkt_video = false;
  if (!st.active || st.ended) return;
  if (packet.offset > st.confirmed) st.confirmed = packet.offset;
  st.pkt_video = packet.stream_id == 0xE0;
  st.pkt_offset = packet.offset;
  st.pkt_pos = packet.payload_offset;
  // The snapshot precedes any payload, so dvd_cut can undo this packet's video if it lies past the
  // cut.
  if (st.pkt_video) dvd_mark_video(st);
  note_audio(st, packet);
  if (packet.stream_id == 0xBF) dvd_nav_candidate(st, packet);
}

void dvd_data(DvdState& st, const uint8_t* data, size_t n) {
  if (!st.active || st.ended || !st.pkt_video || data == nullptr || n == 0) return;
  // Once a cut is set (not all ones), no more video is taken.
  if (st.cut != ~uint64_t{0}) return;
  video_data(st, data, n);
  st.pkt_pos += n;
  if (st.pkt_pos > st.confirmed) st.confirmed = st.pkt_pos;
}

// Returns the lowest file offset that a pending judgement may still need, or all ones when none
// can. That means the walk ended with no pack, or checking is off. Before the end, the current
// pack's offset is the ceiling.
uint64_t dvd_pending_offset(const DvdState& st) {
  if (!st.have_pack) return st.ended ? ~uint64_t{0} : 0;
  if (!st.active) return ~uint64_t{0};
  uint64_t m = st.ended ? ~uint64_t{0} : st.cur.offset;
  if (!st.missing_done && st.first_offset < m) m = st.first_offset;
  if (st.judge_next < st.count && st.judge_next >= st.oldest) {
    const uint64_t o = st.vobus[st.judge_next % kDvdVobuCap].offset;
    if (o < m) m = o;
  }
  if (st.gop_open && st.gop_offset < m) m = st.gop_offset;
  if (!st.ended && st.pictures_until < m) m = st.pictures_until;
  if (st.sync_head < st.sync_count) {
    const uint64_t o = st.syncs[st.sync_head % kDvdSyncRing].offset;
    if (o < m) m = o;
  }
  return m;
}

void dvd_pictures_until(DvdState& st, uint64_t offset) {
  // Only a change asks dvd_judge_ready to look again.
  if (offset != st.pictures_until) st.want_judge = true;
  st.pictures_until = offset;
}

const DvdSummary& dvd_summary(const DvdState& st) { return st.summary; }
