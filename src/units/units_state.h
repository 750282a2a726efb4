// The units layer's own state: one fixed-size table of streams, the waiting units and the packet
// in progress. Everything here is allocated once, in units_create.
//
// Positions: every stream counts its data bytes from 0 (its "stream position"); units tile that
// count. A stream remembers where its last few packets' data began (file offset, pack, packet,
// clock segment and their timestamps), enough to turn any position a framer may still look back
// at (a start code or sync header split over packets) into a file offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/pattern_scan.h"
#include "units/units.h"

constexpr int kUnitsStreams = kUnitsStreamSlots;  // 16 video, 32 MPEG audio, 8 AC3, 8 DTS, 8 LPCM, 32 subpicture
constexpr int32_t kUnitsWaitCap = 8192;   // units held back for numbering, at most
constexpr uint32_t kUnitsRing = 16;       // packets remembered per stream
constexpr uint32_t kUnitsHistory = 16;    // data bytes remembered per stream by the sync framers

enum class UnitsKind : uint8_t { video, mpa, ac3, dts, lpcm, spu };

// Where a data byte lies.
struct UnitsLoc {
  uint64_t offset = 0;
  uint64_t pack = 0;
  uint64_t packet = 0;
  uint32_t segment = 0;
};

// A packet of a stream with at least one data byte.
struct UnitsPacketRec {
  int64_t begin = 0;  // stream position of its first data byte
  UnitsLoc loc;       // of that byte
  bool has_pts = false;
  bool has_dts = false;
  bool taken = false;  // its timestamps went to a unit
  uint64_t pts = 0;
  uint64_t dts = 0;
  int64_t td90 = 0;  // unwrapped DTS if coded, else unwrapped PTS (90 kHz)
  int64_t pts90 = 0;  // each unwrapped
  int64_t dts90 = 0;
};

// A unit that has begun and has not been given back yet.
struct UnitsSlot {
  UnitRecord rec;
  int64_t start = 0;  // stream position of its first byte
  bool complete = false;
  bool has_coded = false;  // took a packet's timestamps
  int64_t coded_td90 = 0;
  uint32_t coded_segment = 0;
  int16_t stream = 0;
};

// A video sequence header with the sequence extension right after it.
struct UnitsSequence {
  bool seen = false;
  bool mpeg2 = false;
  bool progressive = false;
  uint8_t frame_rate_code = 0;
  uint8_t ext_n = 0;
  uint8_t ext_d = 0;
};

struct UnitsVideo {
  uint8_t zeros = 0;          // zero bytes right before the next byte (counted up to 2)
  bool code_pending = false;  // 00 00 01 seen, its code byte not yet
  int64_t code_first = 0;     // position of that start code
  bool after_slice = false;   // slice data or a sequence_end_code since the unit began
  bool have_unit = false;
  uint8_t hdr_code = 0;  // the start code whose following bytes are being gathered (the last one)
  bool ext_follows_seq = false;  // the extension being gathered comes right after a sequence header
  uint8_t hdr_need = 0;
  uint8_t hdr_got = 0;
  uint8_t hdr[8] = {};
  bool ext_follows_pic = false;  // the extension being gathered comes right after a picture header
  bool first_picture = false;  // the picture being gathered is the unit's first
  UnitsSequence seq;      // in force
  UnitsSequence pic_seq;  // in force before the open unit's last picture start code
  // The open unit's pictures: the last one times it, with its picture coding extension.
  bool pic_seen = false;
  bool pic_ext_seen = false;
  bool rff = false;
  uint8_t structure = 3;
  // What the picture callback tells of the open unit.
  bool unit_seq = false;
  bool unit_gop = false;
  uint16_t tref = 0;
  uint8_t coding_type = 0;
  UnitsLoc pic_loc;
  bool pic_ended = false;
  UnitsLoc pic_end;
};

// MPEG audio, AC3 and DTS: frames found by sync word and sized by their header.
struct UnitsSync {
  uint8_t mode = 0;     // see units_sync.cpp
  int64_t scan = 0;     // next position to try for a sync word
  int64_t frame_end = 0;
  bool has_dur = false;  // of the open frame
  Ticks dur;
  int64_t loss_start = 0;
  UnitsLoc loss_loc;
  uint8_t hist[kUnitsHistory] = {};  // the data bytes right before the current span
  uint32_t hist_len = 0;
};

struct UnitsLpcm {
  bool started = false;  // the grid has begun
  int64_t frame_end = -1;  // of the open frame; -1 when its size is unknown
  int64_t mark = -1;       // where the current packet's pointer puts a frame
  bool mark_cuts = false;  // the mark is off the grid: a loss
  uint32_t size = 0;       // frame size from the latest valid header; 0 none yet
};

struct UnitsSpu {
  uint8_t mode = 0;    // see units_spu.cpp
  int64_t start = 0;   // where the next unit's size field begins
  int64_t end = 0;     // of the open unit
  uint8_t got = 0;     // size bytes read
  uint8_t size_hi = 0;
  int64_t loss_start = 0;
  UnitsLoc loss_loc;
};

struct UnitsStream {
  UnitsKind kind = UnitsKind::video;
  StreamKey key;
  bool active = false;  // has had data
  int64_t pos = 0;      // data bytes so far
  int64_t next_start = 0;  // where the next unit begins (end of the last one)
  bool next_loc_valid = false;
  UnitsLoc next_loc;
  int32_t open = -1;  // slot of the unit in progress
  uint64_t count = 0;  // units begun
  UnitsPacketRec ring[kUnitsRing];
  uint32_t ring_head = 0;  // newest entry
  uint32_t ring_count = 0;
  // Unwrapping.
  bool ts_have = false;
  int64_t ts_last = 0;
  uint32_t ts_segment = 0;
  // The unit before, for inference.
  bool prev_exists = false;
  bool prev_has_td = false;
  bool prev_has_dur = false;
  Ticks prev_td;
  Ticks prev_dur;
  uint32_t prev_segment = 0;
  UnitsVideo video;
  UnitsSync sync;
  UnitsLpcm lpcm;
  UnitsSpu spu;
};

struct UnitsState {
  UnitsCallbacks cb;
  ScanPath scan_path = kBaselineScanPath;  // how the video framer searches for start codes
  UnitsStream streams[kUnitsStreams];
  int16_t active[kUnitsStreams] = {};
  int active_count = 0;
  bool finished = false;
  // Pack in force.
  bool have_pack = false;
  uint64_t pack = 0;
  uint64_t scr = 0;
  uint32_t segment = 0;
  // Packet in progress.
  int cur = -1;
  UnitsPacket pkt;
  UnitsPacketRec pkt_rec;  // its timestamps, unwrapped
  uint8_t hdr_len = 0;     // substream header bytes to strip
  uint8_t hdr_got = 0;
  uint8_t hdr[8] = {};
  bool data_started = false;
  // Waiting units: a min-heap on first-byte offset over the slots in use.
  UnitsSlot slots[kUnitsWaitCap];
  int32_t free_list[kUnitsWaitCap] = {};
  int32_t free_count = 0;
  int32_t heap[kUnitsWaitCap] = {};
  int32_t heap_size = 0;
  uint64_t next_unit = 0;
};

// units_order.cpp: locations, beginning and ending units, numbering and release.
UnitsLoc units_loc(const UnitsStream& s, int64_t pos);
void units_open(UnitsState& st, UnitsStream& s, const char* kind);
void units_anchor(UnitsState& st, UnitsStream& s, int64_t pos);
void units_close(UnitsState& st, UnitsStream& s, int64_t end, bool has_dur, const Ticks& dur);
void units_report_loss(UnitsState& st, const UnitsStream& s, uint64_t offset, uint64_t pack,
                       uint64_t bytes);
void units_release(UnitsState& st, bool all);
void units_pool_init(UnitsState& st);

// units_time.cpp: exact times, unwrapping, decode times.
Ticks units_ticks(UnitsInt128 num, UnitsInt128 den);
Ticks units_ticks_add(const Ticks& a, const Ticks& b);
bool units_ticks_after(const Ticks& a, const Ticks& b, int64_t gap);  // a - b > gap
void units_unwrap_packet(UnitsState& st, UnitsStream& s, const UnitsPacket& p,
                         UnitsPacketRec& out);
void units_decode_time(UnitsStream& s, UnitsSlot& slot, bool has_dur, const Ticks& dur);

// The framers: data of one span at stream position span_pos (s.pos already counts it), and the
// end of the data.
void units_video_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n, int64_t span_pos);
void units_video_finish(UnitsState& st, UnitsStream& s);

void units_sync_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n, int64_t span_pos);
void units_sync_finish(UnitsState& st, UnitsStream& s);

void units_lpcm_packet(UnitsStream& s, const uint8_t* hdr, int64_t payload_size);
void units_lpcm_data(UnitsState& st, UnitsStream& s, size_t n, int64_t span_pos);
void units_lpcm_finish(UnitsState& st, UnitsStream& s);

void units_spu_packet(UnitsState& st, UnitsStream& s, bool has_pts);
void units_spu_data(UnitsState& st, UnitsStream& s, const uint8_t* d, size_t n, int64_t span_pos);
void units_spu_finish(UnitsState& st, UnitsStream& s);
