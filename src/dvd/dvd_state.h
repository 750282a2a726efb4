// The DVD layer's state: fixed tables, all allocated once in dvd_create.
//
// VOBUs live in a ring by NAV number, oldest first, kept while a later NAV pack may still
// point at them (120 s of VOBUs, at most kDvdVobuCap). A VOBU is judged, in NAV order, when
// everything it is compared with is known: the packs its pointers and addresses lead to, the
// VOBUs 120 s after it, the PTS of its pictures and the ends of its reference pictures.
// Packs live in a ring of their own (SCR, clock segment, audio streams present), long enough
// for the a_synca addresses (32767 packs either way).
#pragma once

#include <cstdint>

#include "dvd/dvd.h"

inline constexpr uint64_t kDvdVobuCap = 4096;      // VOBUs kept
inline constexpr uint64_t kDvdPackRing = 1u << 17;  // packs kept
inline constexpr uint32_t kDvdGroupCap = 2048;     // pictures of one PTS group
inline constexpr uint64_t kDvdPackSize = 2048;
inline constexpr int64_t kDvdSyncaReach = 32767;   // a_synca: 15-bit distances
inline constexpr uint64_t kDvdSyncRing = 32768;    // NAV packs whose a_synca wait
inline constexpr int64_t kDvdAheadTicks = 45045 * 240;  // the farthest fwda target time
inline constexpr uint16_t kDvdLayoutRight = 0xFFFF;
inline constexpr uint64_t kDvdNone = ~uint64_t{0};

// An exact time in 90 kHz ticks: num / den, den > 0, reduced.
struct DvdTime {
  DvdInt128 num = 0;
  int64_t den = 1;
};

// The decoded fields of a NAV pack (section positions in dvd_nav.cpp).
struct DvdFields {
  uint32_t pci_lbn = 0;
  uint32_t s_ptm = 0;
  uint32_t e_ptm = 0;
  uint32_t se_e_ptm = 0;
  uint32_t scr = 0;
  uint32_t lbn = 0;
  uint32_t vobu_ea = 0;
  uint32_t ref_ea[3] = {};
  uint16_t vob_idn = 0;
  uint8_t c_idn = 0;
  uint32_t next_video = 0;
  uint32_t fwda[19] = {};
  uint32_t next_vobu = 0;
  uint32_t prev_vobu = 0;
  uint32_t bwda[19] = {};
  uint32_t prev_video = 0;
  uint16_t a_synca[8] = {};
  uint32_t sp_synca[32] = {};
};

struct DvdVobu {
  uint64_t nav = 0;
  uint64_t nav_packet = 0;  // offset of the private stream 2 packet that makes it a NAV pack
  uint64_t pack = 0;
  uint64_t offset = 0;
  uint64_t scr27 = 0;  // full SCR, 27 MHz
  uint64_t scr_base = 0;
  // Layout: the first table position that differs among the bytes read, the bytes read.
  uint16_t bad = kDvdLayoutRight;
  uint16_t avail = 0;
  bool settled = false;  // the file is known to hold its 2048 bytes, or the data has ended
  bool decoded = false;  // laid out right and not empty (final once settled)
  bool empty = false;
  DvdFields f;
  uint64_t last_pack = 0;  // so far
  bool closed = false;     // the next NAV pack has come, or the data has ended
  // Video data.
  uint64_t video_bytes = 0;
  uint64_t first_video_pack = 0;
  uint64_t first_video_offset = 0;
  uint64_t first_video_scr = 0;
  int64_t first_nonzero = -1;  // position in its video data
  bool seq_found = false;
  uint64_t seq_at = 0;  // position of its first sequence_header_code
  uint32_t window = 0;  // the last three video data bytes
  bool has_seq_end = false;
  // Pictures.
  uint32_t pictures = 0;
  uint32_t unresolved = 0;  // pictures whose PTS group is still open
  bool span_broken = false;  // a picture without a PTS or a duration
  bool has_span = false;
  DvdTime start;
  DvdTime end;
  uint8_t refs = 0;  // I and P pictures counted (up to 3)
  bool ref_known[3] = {};
  uint64_t ref_pack[3] = {};
  uint64_t ref_end[3] = {};  // the offsets of those last bytes
  bool judged = false;
  // Its prev_video target once found (kept for the VOBUs after it in its cell): a kind of
  // right_target in dvd_pointers.cpp and the NAV number of the VOBU.
  uint8_t prev_video_kind = 0;  // 0 not found yet
  uint64_t prev_video_nav = 0;
};

// A VOBU's video data before the current video packet, to be taken back when the data end at
// or before that packet.
struct DvdVideoMark {
  uint64_t nav = kDvdNone;
  uint64_t video_bytes = 0;
  uint64_t first_video_pack = 0;
  uint64_t first_video_offset = 0;
  uint64_t first_video_scr = 0;
  int64_t first_nonzero = -1;
  bool seq_found = false;
  uint64_t seq_at = 0;
  uint32_t window = 0;
  uint64_t last_video_pack = 0;
};

// The a_synca addresses of a decoded NAV pack, waiting until the packs 32767 after it are known.
struct DvdAudioSync {
  uint64_t pack = 0;
  uint64_t offset = 0;
  uint64_t scr27 = 0;
  uint16_t a_synca[8] = {};
};

struct DvdPackEntry {
  uint64_t pack = kDvdNone;
  uint64_t scr27 = 0;  // full SCR, 27 MHz (its base is scr27 / 300)
  uint32_t segment = 0;
  uint8_t audio = 0;  // bit n: a packet of audio stream n
};

// A pack in the ring, packed (all zero: none). The segment is kept modulo 2^20: a pack in the
// ring is fewer packs back than that, and so is its segment.
struct DvdPackSlot {
  uint32_t scr_low = 0;   // scr27, bits 0-31
  uint32_t scr_high = 0;  // bits 0-11: scr27 bits 32-43; bits 12-31: the segment's low 20 bits
  uint32_t tag = 0;       // bits 0-7: audio; bits 8-31: pack / kDvdPackRing + 1, low 24 bits
};

struct DvdGroupPicture {
  uint64_t nav = kDvdNone;  // its VOBU
  uint64_t offset = 0;      // of its picture start code
  int8_t ref = -1;          // its slot among its VOBU's reference ends
  uint8_t halves = 0;       // fields it counts in its GOP
  uint16_t tref = 0;
  bool has_pts = false;
  int64_t pts = 0;  // unwrapped
  bool has_dur = false;
  DvdTime dur;
  DvdTime at;  // resolved PTS
  bool resolved = false;
};

// A decoded VOBU of the cell of the VOBU being judged, its times relative to that VOBU's
// vobu_s_ptm; sides: bit 0 at or after it, bit 1 at or before it.
struct DvdNear {
  int64_t s = 0;
  int64_t e = 0;
  uint8_t sides = 0;
};

struct DvdState {
  DvdCallbacks cb;
  bool is_vob = false;
  bool active = false;  // a DVD file: ".vob" and MPEG-2
  bool have_pack = false;
  DvdPack cur;
  uint64_t cur_scr27 = 0;
  uint32_t segment = 0;
  uint64_t confirmed = 0;  // the file holds at least this many bytes
  bool ended = false;
  uint64_t end_offset = 0;
  // The packet in progress: a video packet, and the offset of its next payload byte.
  bool pkt_video = false;
  uint64_t pkt_offset = 0;  // its start code
  uint64_t pkt_pos = 0;
  DvdVideoMark mark;
  uint64_t cut = ~uint64_t{0};  // where the data end, once known
  uint64_t pictures_until = ~uint64_t{0};  // every picture of a unit before it has been told
  // nav-missing: decided at the first NAV pack or the end.
  bool missing_done = false;
  uint64_t first_offset = 0;
  uint64_t first_scr27 = 0;
  // VOBUs by NAV number: [oldest, count) kept.
  uint64_t count = 0;
  uint64_t oldest = 0;
  uint64_t judge_next = 0;
  bool want_judge = false;  // something a waiting VOBU may wait for has come
  // dvd_pointer_reach of the VOBU waiting to be judged, kept while it waits (its pack).
  uint64_t reach_pack = kDvdNone;
  bool reach_decoded = false;
  uint64_t reach = 0;
  bool have_anchor = false;
  int64_t anchor = 0;  // DSI lbn - pack of the first decoded NAV pack
  bool last_judged_decoded = false;
  uint16_t last_vob_idn = 0;
  uint8_t last_c_idn = 0;
  // The rings are allocated zeroed in dvd_create, apart from the rest: an entry is written
  // before it is read, so only the pages in use come into memory.
  DvdVobu* vobus = nullptr;        // kDvdVobuCap
  uint64_t* vobu_packs = nullptr;  // kDvdVobuCap: the pack of each VOBU, for the searches by pack
  DvdPackSlot* packs = nullptr;    // kDvdPackRing
  DvdAudioSync* syncs = nullptr;   // kDvdSyncRing; [sync_head, sync_count) wait
  uint64_t sync_head = 0;
  uint64_t sync_count = 0;
  uint8_t buf[kDvdPackSize];
  // Audio stream numbers: bit k of kinds[n] for AC3, DTS, LPCM, MPEG audio numbered n.
  uint8_t kinds[8] = {};
  uint8_t audio_reported = 0;
  bool audio_broken = false;
  // Pictures: the open PTS group, unwrapping, the last picture and the open GOP.
  DvdGroupPicture* group = nullptr;  // kDvdGroupCap
  uint32_t group_count = 0;
  uint32_t group_segment = 0;
  bool prev_end_known = false;  // display end of the group before, in its segment
  uint32_t prev_end_segment = 0;
  DvdTime prev_end;
  bool ts_have = false;
  int64_t ts_last = 0;
  uint32_t ts_segment = 0;
  bool last_pic = false;
  uint64_t last_pic_nav = kDvdNone;
  int last_pic_ref = -1;  // its slot among its VOBU's reference ends
  bool last_pic_ended = true;
  uint64_t last_video_pack = 0;  // of the last video data byte so far
  bool gop_open = false;
  uint64_t gop_offset = 0;
  uint64_t gop_pack = 0;
  uint64_t gop_scr27 = 0;
  uint8_t gop_rate = 0;
  uint64_t gop_halves = 0;  // fields
  // The search pointers of the VOBU being judged: its cell's VOBUs near its time, and per side
  // the nearest of those beyond every target time.
  DvdNear* near = nullptr;  // kDvdVobuCap
  uint32_t near_count = 0;
  bool far_high[2] = {};
  int64_t far_high_s[2] = {};
  bool far_low[2] = {};
  int64_t far_low_e[2] = {};
  DvdSummary summary;
};

// dvd_time.cpp
DvdTime dvd_time(DvdInt128 num, DvdInt128 den);
DvdTime dvd_time_add(const DvdTime& a, const DvdTime& b);
DvdTime dvd_time_sub(const DvdTime& a, const DvdTime& b);
int dvd_time_cmp(const DvdTime& a, const DvdTime& b);
int32_t dvd_diff32(uint32_t a, uint32_t b);  // a - b modulo 2^32, signed

// dvd_api.cpp
DvdVobu* dvd_vobu(DvdState& st, uint64_t nav);  // null when not kept
bool dvd_pack_entry(const DvdState& st, uint64_t pack, DvdPackEntry& out);  // false: not kept
uint64_t dvd_vobu_of_pack(const DvdState& st, uint64_t pack);  // its NAV number, kDvdNone
void dvd_report(DvdState& st, CheckRule rule, uint8_t sub, uint64_t pack, uint64_t offset,
                uint64_t scr27, DvdInt128 amount_num, DvdInt128 amount_den);

// dvd_nav.cpp
void dvd_nav_candidate(DvdState& st, const DvdPacket& p);
void dvd_nav_settle(DvdState& st);
void dvd_nav_video_byte(DvdVobu& v, uint8_t b);

// dvd_video.cpp
void dvd_group_close(DvdState& st);
void dvd_gop_close(DvdState& st);
void dvd_picture_ended(DvdState& st, uint64_t pack, uint64_t offset);

// dvd_judge.cpp
int64_t dvd_settled_pack(const DvdState& st);  // packs up to it are wholly known; -1 none
void dvd_judge_ready(DvdState& st);
void dvd_judge_vobu(DvdState& st, DvdVobu& v, bool forced);
bool dvd_same_cell(const DvdVobu& a, const DvdVobu& b);
bool dvd_last_of_cell(DvdState& st, const DvdVobu& v);

// dvd_pointers.cpp: where a pointer leads (unknown: a pack not known yet, or no longer kept).
inline constexpr uint32_t kDvdDistance = 0x3FFFFFFF;  // bits 0-29; all ones: none
enum class DvdLand : uint8_t { outside, unknown, pack, nav_undecoded, nav };
struct DvdTarget {
  DvdLand land = DvdLand::unknown;
  const DvdVobu* u = nullptr;
};
DvdTarget dvd_land_at(DvdState& st, const DvdVobu& v, bool forward, uint64_t dist);
void dvd_report_sri(DvdState& st, const DvdVobu& v, uint32_t pos, uint32_t value);
void dvd_judge_synca(DvdState& st, const DvdAudioSync& a);
void dvd_synca_ready(DvdState& st);
void dvd_judge_pointers(DvdState& st, DvdVobu& v);
uint64_t dvd_pointer_reach(const DvdVobu& v);  // the farthest pack the pointers lead to
bool dvd_ahead_known(DvdState& st, const DvdVobu& v);

// dvd_steps.cpp
void dvd_judge_steps(DvdState& st, const DvdVobu& v);

// dvd_end.cpp
void dvd_mark_video(DvdState& st);
