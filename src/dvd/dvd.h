// DVD-Video structure: the navigation packs (PCI and DSI) of a DVD file, their fields, and the
// rules those fields must keep given the packs and the video of the same file.
//
// The caller walks the file in order and tells this layer of every pack (dvd_pack), every
// packet with its header fields (dvd_packet), the spans of each packet's payload (dvd_data),
// every picture of the video stream 0xE0 and the end of each picture (dvd_picture,
// dvd_picture_end; dvd_units.h turns the units layer's video framer into these calls), every
// sequence end code (dvd_sequence_end), and the end (dvd_end, after dvd_cut at a fatal
// condition). A NAV pack's own bytes are read back through the read_at callback, only for packs
// with a private stream 2 packet. What comes back, through callbacks:
//  - the violations, each once judged; a NAV pack is judged when the VOBUs up to 120 s after
//    it are known (or the data ends), so they come late but never before dvd_pending_offset;
//  - one row of the navs table per NAV pack, in file order;
//  - the summary (dvd_summary), after dvd_end.
// Everything is allocated in dvd_create; nothing per pack, packet or byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/rules.h"

__extension__ typedef __int128 DvdInt128;

// The rules this layer reports are those of the DVD-Video structure in the rule list
// (rules/rules.h): nav-missing to dvd-audio-number.

struct DvdViolation {
  CheckRule rule = CheckRule::nav_missing;
  uint8_t sub = 0;       // 0, or 1-4 for (a)-(d)
  uint64_t pack = 0;
  uint64_t offset = 0;
  DvdInt128 time_num = 0;  // the pack's full SCR, 27 MHz ticks: num / den
  DvdInt128 time_den = 1;
  DvdInt128 amount_num = 0;  // in the rule's unit
  DvdInt128 amount_den = 1;
};

// One row of the navs table. The fields are present (decoded) only for a NAV pack laid out
// right and not empty.
struct DvdNavRow {
  uint64_t nav = 0;  // among NAV packs, from 0
  uint64_t pack = 0;
  uint64_t offset = 0;
  bool decoded = false;
  uint32_t lbn = 0;  // DSI nv_pck_lbn
  uint32_t scr = 0;
  uint32_t vobu_s_ptm = 0;
  uint32_t vobu_e_ptm = 0;
  uint32_t vobu_se_e_ptm = 0;
  uint32_t vobu_ea = 0;
  uint32_t ref_ea[3] = {};
  uint16_t vob_idn = 0;
  uint8_t c_idn = 0;
  uint32_t next_video = 0;
  uint32_t next_vobu = 0;
  uint32_t prev_vobu = 0;
  uint32_t prev_video = 0;
  uint64_t vobu_packs = 0;
  uint64_t pictures = 0;
  bool has_span = false;  // video_start and video_end, 90 kHz ticks: num / den
  DvdInt128 video_start_num = 0;
  DvdInt128 video_end_num = 0;
  int64_t video_den = 1;
  int32_t duration = 0;  // vobu_e_ptm - vobu_s_ptm, signed 32-bit, 90 kHz (decoded only)
};

struct DvdSummary {
  uint64_t nav_packs = 0;
  uint64_t vobus = 0;
  uint64_t decoded = 0;     // NAV packs whose fields were decoded
  uint64_t cells = 0;       // runs of decoded VOBUs of one cell
  bool has_durations = false;
  int32_t shortest = 0;     // vobu_e_ptm - vobu_s_ptm over decoded NAV packs, 90 kHz
  int32_t longest = 0;
  bool window_capped = false;  // a VOBU was judged before all it points at was known
};

struct DvdCallbacks {
  void* context = nullptr;
  void (*violation)(void* context, const DvdViolation& v) = nullptr;  // may be null
  void (*nav_row)(void* context, const DvdNavRow& row) = nullptr;     // may be null
  // Reads up to n bytes of the file at offset into buf; returns the bytes read (fewer at the
  // end of the file). Called only for packs that hold a private stream 2 packet.
  size_t (*read_at)(void* context, uint64_t offset, uint8_t* buf, size_t n) = nullptr;
};

struct DvdPack {
  uint64_t pack = 0;    // number, from 0
  uint64_t offset = 0;  // of the pack start code
  uint64_t scr_base = 0;  // 33 bits, 90 kHz
  uint32_t scr_ext = 0;   // 0-299
  uint32_t mux_rate = 0;
  bool is_mpeg2 = false;
};

struct DvdPacket {
  uint64_t packet = 0;
  uint64_t offset = 0;  // of the packet start code
  uint8_t stream_id = 0;
  bool has_substream = false;  // DVD private stream 1 with a payload: its first byte
  uint8_t substream = 0;
  uint64_t payload_offset = 0;
  int64_t payload_size = 0;  // as declared
  bool has_pts = false;
  bool has_dts = false;
  uint64_t pts = 0;  // 33 bits
  uint64_t dts = 0;
};

// A picture of the video stream 0xE0, in coding order, told when its picture header is read.
struct DvdPicture {
  uint64_t pack = 0;    // holding the first byte of its picture start code
  uint64_t offset = 0;
  uint16_t temporal_reference = 0;
  uint8_t coding_type = 0;  // 1 I, 2 P, 3 B, 4 D
  bool gop_start = false;   // its unit holds a sequence header or a GOP header
  bool has_gop_header = false;
  uint64_t unit_pack = 0;   // the first start code of its unit (sequence, GOP or picture)
  uint64_t unit_offset = 0;
  uint8_t frame_rate_code = 0;  // of the last sequence header before it; 0 none
  bool field_picture = false;
  bool has_duration = false;  // 90 kHz ticks: num / den (see dvd_picture_duration)
  int64_t duration_num = 0;
  int64_t duration_den = 1;
  bool has_pts = false;  // the coded PTS it takes: the first picture start code of a payload
  uint64_t pts = 0;      // 33 bits
};

// The duration of a picture in 90 kHz ticks from the sequence in force; false for a
// frame_rate_code without a rate.
bool dvd_picture_duration(uint8_t frame_rate_code, uint8_t ext_n, uint8_t ext_d,
                          bool field_picture, bool repeat_first_field, bool progressive_sequence,
                          int64_t& num, int64_t& den);

struct DvdState;  // dvd_state.h; one per run

// is_vob: the lower-cased path holds ".vob". Null when out of memory.
DvdState* dvd_create(const DvdCallbacks& callbacks, bool is_vob);
void dvd_destroy(DvdState* state);

void dvd_pack(DvdState& st, const DvdPack& pack);
void dvd_packet(DvdState& st, const DvdPacket& packet);
// The next n bytes of the current packet's payload (substream byte included).
void dvd_data(DvdState& st, const uint8_t* data, size_t n);
void dvd_picture(DvdState& st, const DvdPicture& picture);
// The last byte of the picture told last lies in pack at offset.
void dvd_picture_end(DvdState& st, uint64_t pack, uint64_t offset);
// A sequence_end_code whose first byte lies in pack at offset.
void dvd_sequence_end(DvdState& st, uint64_t pack, uint64_t offset);
// Every picture whose unit begins before offset has been told (with its end): the caller's
// video framer has no unit open before it (units_pending_offset). A VOBU waits for its
// pictures; without this call every picture is taken to be told as soon as its pack is.
void dvd_pictures_until(DvdState& st, uint64_t offset);
// The data end at end_offset: the end of the file, or the element a fatal condition stopped at.
void dvd_end(DvdState& st, uint64_t end_offset);
// At a fatal condition, before the caller's video framer gives its last pictures: the data end
// at end_offset, so the payload already given of a packet at or after it is taken back, and
// pictures and sequence end codes at or after it are left out. dvd_end does it too.
void dvd_cut(DvdState& st, uint64_t end_offset);

// The least file offset at which a violation may still be reported (~0 when none may).
uint64_t dvd_pending_offset(const DvdState& st);
const DvdSummary& dvd_summary(const DvdState& st);

// One row of the navs table (its columns: table/schema.h) as CSV fields into out (at most cap
// bytes, no line end); returns the length written.
size_t dvd_nav_csv(const DvdNavRow& row, char* out, size_t cap);
// num / den seconds, den > 0, rounded half away from zero to 6 decimals, '-' when negative.
int dvd_format_seconds(DvdInt128 num, DvdInt128 den, char* out);

// The violations as the CSV rows of the buffer check (rule,stream,pack,offset,time,amount; the
// stream empty): the order of the rows (offset, then the rules' order, then (a)-(d)), and one
// row into out (at most cap bytes, no line end; an amount that is a count, check_rule_whole,
// as an integer, else with 6 decimals).
bool dvd_violation_before(const DvdViolation& a, const DvdViolation& b);
size_t dvd_violation_csv(const DvdViolation& v, char* out, size_t cap);
