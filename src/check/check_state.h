// The model's state: fixed tables, all allocated once in check_create.
//
// Streams are indexed by 8-bit ids: 0-255 by stream_id, 256 + id for DVD substreams. The streams
// that have access units (the units layer's slots) each have a buffer model: a ring of their
// latest packets (where each byte lies and when it arrives) and a queue of complete units waiting
// to leave, in a shared pool.
//
// Every byte arrives at the time its own pack gives it, so a pack that comes too early for the
// one before it puts bytes in the buffer before bytes in front of them in the file. The model
// takes its events in the order of their times: a unit leaving (at its removal time, after the
// unit before it) and a packet's last byte arriving (the check after each packet). An event is
// taken once no event still unknown can come before it: bytes not read yet arrive after the
// current pack's SCR, and a unit not complete yet leaves no earlier than its last byte arrives.
#pragma once

#include <cstdint>

#include "check/check.h"
#include "units/units.h"

inline constexpr int kCheckStreams = 512;
inline constexpr uint32_t kCheckRing = 64;        // packets remembered per modelled stream
inline constexpr uint32_t kCheckPacks = 4096;     // packs remembered (arrival times by pack)
inline constexpr int32_t kCheckPool = 8192;       // units waiting to leave, all streams
inline constexpr uint32_t kCheckQueueCap = 2048;  // per stream: more, and the oldest are dropped
inline constexpr int32_t kCheckHeap = 8192;       // violations waiting for their turn
inline constexpr uint32_t kCheckRows = 8192;      // unit rows waiting for their unit to leave
inline constexpr uint32_t kCheckGaps = 8;         // PTS gaps waiting for their unit (video)

struct CheckPackInfo {
  bool valid = false;
  uint64_t number = 0;
  uint64_t offset = 0;
  uint64_t scr = 0;
  uint64_t rate = 0;  // bytes per second; 0: its bytes have no arrival time
  uint32_t segment = 0;
};

// A packet of a modelled stream with at least one data byte.
struct CheckPkt {
  uint64_t seq = 0;  // per stream, from 1
  uint64_t pack = 0;
  uint64_t first_offset = 0;  // of its first data byte
  int64_t begin_pos = 0;      // stream positions of its data
  int64_t end_pos = 0;
  int64_t e_before = 0;  // data bytes of the stream that entered before it
  int64_t z_before = 0;  // and that came in packs of rate 0
  bool arrives = false;  // in a pack with a rate
  bool rate0 = false;
  uint32_t segment = 0;
  bool bs_known = false;
  uint32_t bs = 0;  // buffer size in force for its bytes
  uint64_t scr = 0;
  uint64_t ref = 0;  // the pack's reference byte
  uint64_t rate = 0;
  int64_t cursor = 0;    // bytes arrived in the model
  bool settled = false;  // the check after its last byte is done (or its bytes never arrive)
  bool reported = false;  // an overflow was reported at one of its bytes
  CheckTime end_time;    // the arrival of its last byte, once it is closed
};

// A complete unit in the model.
struct CheckAu {
  int32_t next = -1;
  uint64_t index = 0;  // within its stream
  uint64_t last_offset = 0;
  int64_t end_pos = 0;  // stream position just past its last byte
  int64_t entered = 0;  // bytes it takes out
  uint32_t segment = 0;
  bool has_r = false;  // when it leaves
  CheckTime r;
  bool has_first = false;
  CheckTime first_arrival;
  bool has_last = false;
  CheckTime last_arrival;
  bool removed = false;
  bool row_done = false;  // its row is written (or will be written without it)
  bool has_fill = false;
  int64_t fill = 0;
  bool bs_known = false;
  uint32_t bs = 0;
  // The packet of its last byte, when still remembered at completion.
  bool last_pkt_known = false;
  bool last_pkt_arrives = false;
  uint64_t last_pkt_seq = 0;
  bool last_pkt_bs_known = false;
  uint32_t last_pkt_bs = 0;
};

// A PTS gap of a video stream waiting for the unit that takes it (a still is not judged).
struct CheckGap {
  uint64_t packet = 0;
  CheckViolation v;
};

struct CheckModel {
  int16_t entry = -1;  // in CheckState::streams
  bool active = false;
  bool video = false;
  bool gap_rule = false;  // pts-gap applies
  // Packets: ring_head is the newest; the open one takes the current packet's data.
  CheckPkt ring[kCheckRing];
  uint32_t ring_head = 0;
  uint32_t ring_count = 0;
  uint32_t window = 0;  // the newest `window` entries hold every packet not settled
  bool open = false;    // ring[ring_head] is the current packet
  uint64_t pkt_seq = 0;
  int64_t pos = 0;
  int64_t e_total = 0;
  int64_t z_total = 0;
  uint64_t first_data_offset = 0;
  // E at the first data byte of the latest two segments.
  uint32_t seg_id[2] = {};
  int64_t seg_e[2] = {};
  int seg_count = 0;
  // Merge.
  bool model_seg_valid = false;
  uint32_t model_seg = 0;
  int64_t fill = 0;
  bool any_arrived = false;  // in model_seg
  uint64_t last_seq = 0;     // the packet of the last byte arrived (in the order of arrival)
  uint32_t last_slot = 0;    // its ring entry
  bool last_reported = false;  // an overflow was reported for it
  uint64_t max_seq = 0;      // the latest packet (in file order) with a byte arrived
  uint64_t last_offset = 0;
  uint64_t last_pack = 0;
  CheckTime last_time;
  bool last_bs_known = false;
  uint32_t last_bs = 0;
  // Units waiting (pool list): head the oldest kept, queue the first not removed.
  int32_t head = -1;
  int32_t queue = -1;
  int32_t tail = -1;
  uint32_t queued = 0;
  // The first event waits for bytes of this stream not read yet: nothing can be taken before
  // the stream's data grows past stuck_pos (or the segment changes).
  int64_t stuck_pos = -1;
  uint32_t stuck_segment = 0;
  // Completion.
  int64_t e_prev_end = 0;
  int64_t z_prev_end = 0;
  bool prev_r_valid = false;
  uint32_t prev_r_seg = 0;
  CheckTime prev_r;
  // Buffer size from the stream's own packets.
  bool own_bs_known = false;
  uint32_t own_bs = 0;
  // PTS gaps.
  bool pts_valid = false;
  uint32_t pts_seg = 0;
  int64_t last_pts = 0;
  CheckGap gaps[kCheckGaps];
  uint32_t gap_count = 0;
  // Summary.
  uint64_t units = 0;
  uint64_t inferred = 0;
  uint64_t untimed = 0;
  uint64_t dropped = 0;
  bool has_peak = false;
  int64_t peak = 0;
  uint64_t peak_pack = 0;
  bool peak_bs_known = false;
  uint32_t peak_bs = 0;
  bool has_slack = false;
  CheckTime min_slack;  // ticks
  uint64_t min_slack_index = 0;
  bool min_slack_numbered = false;
  uint64_t min_slack_unit = 0;
};

struct CheckStream {
  bool seen = false;
  StreamKey key;
  int16_t model = -1;    // slot of the units layer; -1: not modelled
  bool modelled = true;  // false at the end for a slot stream without any unit
  uint64_t packets = 0;
  uint64_t bytes = 0;  // data bytes
  // Not modelled: the bytes of the segment so far.
  uint32_t occ_seg = 0;
  int64_t occ = 0;
  int64_t occ_peak = 0;
  uint64_t occ_peak_pack = 0;
  // Unwrapping, for a stream the units layer does not frame.
  bool ts_have = false;
  uint32_t ts_segment = 0;
  int64_t ts_last = 0;
  uint64_t counts[kRuleCount] = {};
};

struct CheckRowSlot {
  uint64_t unit = 0;
  uint64_t index = 0;
  int16_t model = -1;
  StreamKey key;
  const char* kind = "";
  uint64_t offset = 0;
  uint64_t size = 0;
  bool has_td = false;
  Ticks td;
  bool inferred = false;
  uint32_t segment = 0;
};

struct CheckState {
  CheckConfig cfg;
  bool dvd = false;
  UnitsState* units = nullptr;
  DvdState* nav = nullptr;  // the DVD-Video structure of a DVD file
  CheckStream streams[kCheckStreams];
  CheckModel models[kUnitsStreamSlots];
  int16_t active[kUnitsStreamSlots] = {};
  int active_count = 0;
  // Packs.
  CheckPackInfo packs[kCheckPacks];
  bool have_pack = false;
  CheckPackInfo pack;  // the current one
  uint64_t pack_count = 0;
  uint32_t segment = 0;
  uint64_t first_scr = 0;  // of the segment
  CheckTime duration;      // ticks, sum over segments
  bool have_sys = false;
  uint32_t sys_bounds[256] = {};
  bool sys_has_bound[256] = {};
  uint64_t position = 0;  // offset of the element being read
  bool pack_flushed = false;  // the last call was check_pack, which ends with a flush
  // The current packet.
  int cur_entry = -1;
  int cur_model = -1;
  uint32_t hdr_len = 0;
  uint32_t hdr_got = 0;
  uint64_t data_offset = 0;
  // Violations: a min-heap on (offset, rule, seq). The heap and the pool are allocated zeroed in
  // check_create, apart from the rest: an entry is written before it is read, so only the pages
  // in use come into memory.
  CheckViolation* heap = nullptr;  // kCheckHeap
  int32_t heap_size = 0;
  uint64_t seq = 0;
  uint64_t totals[kRuleCount] = {};
  CheckViolation* listed = nullptr;  // [rule * cfg.listed + i]
  uint64_t out_of_order = 0;         // written early because the heap was full
  // Units waiting to leave.
  CheckAu* pool = nullptr;  // kCheckPool
  int32_t free_list[kCheckPool] = {};
  int32_t free_count = 0;
  // Rows waiting for their unit.
  CheckRowSlot rows[kCheckRows];
  uint64_t row_head = 0;
  uint64_t row_tail = 0;
  uint64_t rows_without_model = 0;
  bool ended = false;
};

// a > b
inline bool check_after(const CheckTime& a, const CheckTime& b) {
  return a.num * b.den > b.num * a.den;
}

// check_time.cpp
CheckTime check_sub(const CheckTime& a, const CheckTime& b);
// a < b for two differences of times (check_sub), without products that could overflow.
bool check_less_close(const CheckTime& a, const CheckTime& b);
// The arrival of the byte at offset in a pack (or packet) with these parameters.
inline CheckTime check_arrival(uint64_t scr, uint64_t ref, uint64_t rate, uint64_t offset) {
  const auto r = static_cast<CheckInt128>(rate);
  return CheckTime{static_cast<CheckInt128>(scr) * r +
                       (static_cast<CheckInt128>(offset) - static_cast<CheckInt128>(ref)) * 27000000,
                   r};
}
// How many of the n bytes of p from its first arrive before r (at or before r: inclusive).
int64_t check_count_before(const CheckPkt& p, int64_t n, const CheckTime& r, bool inclusive);
// The pack of that number if still remembered and offset lies in it with an arrival time.
const CheckPackInfo* check_pack_of(const CheckState& st, uint64_t pack, uint64_t offset);

// check_sink.cpp
void check_violation(CheckState& st, CheckViolation& v);
void check_flush_violations(CheckState& st, bool all);
void check_push_row(CheckState& st, const UnitRecord& rec, int model);
void check_flush_rows(CheckState& st, bool all);

// check_model.cpp
void check_take_events(CheckState& st, CheckModel& m, bool final);
// Takes m's events that are known to come next (all of them when final). Most calls find the
// first event still waiting for this stream's data, which has not grown since.
inline void check_advance(CheckState& st, CheckModel& m, bool final) {
  if (!final && m.stuck_pos == m.pos && m.stuck_segment == st.segment) return;
  check_take_events(st, m, final);
}
// The current packet of m has all its data: its last byte's arrival is known.
void check_close_packet(CheckModel& m);
// The oldest packet of the window (the least offset at which a new byte may still arrive).
inline const CheckPkt* check_window_front(const CheckModel& m) {
  if (m.window == 0) return nullptr;
  return &m.ring[(m.ring_head + kCheckRing + 1 - m.window) % kCheckRing];
}
uint32_t check_bs_now(const CheckState& st, const CheckModel& m, bool& known);
void check_pool_init(CheckState& st);
void check_trim(CheckState& st, CheckModel& m);
// A free entry of the pool for a unit of m (its contents are the caller's to set), or -1.
int32_t check_pool_take(CheckState& st, CheckModel& m);
void check_force_remove(CheckState& st, CheckModel& m);

// check_units.cpp: the units layer's callbacks.
void check_on_complete(void* context, const UnitRecord& rec);
void check_on_unit(void* context, const UnitRecord& rec);
void check_on_loss(void* context, const FramingLoss& loss);
void check_resolve_gaps(CheckState& st, CheckModel& m, bool has_packet, uint64_t packet, bool still);

// check_dvd.cpp: the DVD-Video structure's rules, beside the model's.
bool check_dvd_create(CheckState& st);
void check_on_picture(void* context, const UnitsPicture& picture);
void check_on_sequence_end(void* context, const StreamKey& key, uint64_t pack, uint64_t offset);

// check_rules.cpp: the pack and packet rules.
void check_pack_rules(CheckState& st, const CheckPack& pack, uint64_t rate);
void check_dvd_pack_size(CheckState& st, uint64_t end_offset);
void check_packet_rules(CheckState& st, CheckModel& m, const CheckPacket& p);
void check_unframed_packet_rules(CheckState& st, CheckStream& s, const CheckPacket& p);
