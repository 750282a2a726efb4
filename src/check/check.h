// pssift-check: the decoder buffer model of a program stream and its timing rules.
//
// The caller (the program's observer, or a test) tells the model of every pack, system header
// and packet and hands it each packet's payload in spans, in file order, then calls check_end.
// The model frames the access units through the units layer, lets each byte into its stream's
// buffer at its arrival time, takes each unit out at its decode time, and gives back:
//  - every violation of a rule, through a callback, in the order of their file offsets (then of
//    the rules in their order, rules/rules.h), each as soon as no earlier one can still be found;
//  - optionally one row per access unit with its place in the model, in the order of the unit
//    numbers of the units layer;
//  - the per-stream figures of the summary (check_state.h), read after check_end.
// Everything is allocated in check_create; nothing per pack, packet or byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dvd/dvd.h"
#include "rules/rules.h"
#include "units/units.h"

__extension__ typedef __int128 CheckInt128;

// An exact time in 27 MHz ticks: num / den, den > 0, not reduced.
struct CheckTime {
  CheckInt128 num = 0;
  CheckInt128 den = 1;
};

// The rules and their names, units and order: rules/rules.h (CheckRule, kRules).

struct CheckViolation {
  CheckRule rule = CheckRule::underflow;
  bool has_stream = false;  // the pack rules have none
  StreamKey key;
  uint64_t pack = 0;
  uint64_t offset = 0;
  bool has_time = false;
  CheckTime time;          // on the clock of its segment
  CheckInt128 amount_num = 0;  // in the rule's unit: milliseconds or bytes (or a field value)
  CheckInt128 amount_den = 1;
  uint8_t part = 0;        // of a rule with parts, (a) to (d) as 0 to 3: the order at one offset
  uint64_t seq = 0;        // order of discovery, the last sort key
};

// An access unit and its place in the model.
struct CheckUnitRow {
  uint64_t unit = 0;  // the units layer's number
  StreamKey key;
  const char* kind = "";
  uint64_t offset = 0;
  uint64_t size = 0;
  bool has_first = false;  // arrival of its first and last bytes
  CheckTime first_arrival;
  bool has_last = false;
  CheckTime last_arrival;
  bool has_td = false;
  CheckTime decode_time;
  bool inferred = false;
  bool has_fill = false;  // occupancy just before it leaves
  int64_t fill = 0;
  bool has_buffer_size = false;
  uint32_t buffer_size = 0;
  uint32_t segment = 0;
};

struct CheckSinks {
  void* context = nullptr;
  void (*violation)(void* context, const CheckViolation& v) = nullptr;  // may be null
  void (*unit_row)(void* context, const CheckUnitRow& row) = nullptr;   // null: no rows
  // Reads up to n bytes of the file at offset; the bytes read. The DVD-Video structure reads the
  // NAV packs' own bytes through it; null: that structure is not checked.
  size_t (*read_at)(void* context, uint64_t offset, uint8_t* buf, size_t n) = nullptr;
  // The DVD-Video structure's row of each NAV pack (the navs table's), in file order; null: none.
  void (*nav_row)(void* context, const DvdNavRow& row) = nullptr;
};

struct CheckConfig {
  bool is_vob = false;    // the lower-cased path holds ".vob"
  bool is_mpeg2 = false;  // DVD rules and substreams: both
  uint32_t listed = 20;   // violations of each rule kept for the summary
  RuleMask ignored = 0;   // rules neither judged nor counted (rule_bit)
  ScanPath scan_path = kBaselineScanPath;  // the run's pattern search, for the video framer
  CheckSinks sinks;
};
inline constexpr uint32_t kCheckMaxListed = 1000;

struct CheckPack {
  uint64_t number = 0;
  uint64_t offset = 0;    // of the pack start code
  uint64_t scr = 0;       // 27 MHz
  uint32_t mux_rate = 0;  // the field, x 50 bytes per second
};

struct CheckPacket {
  uint64_t number = 0;
  uint64_t offset = 0;  // of the packet start code
  StreamKey key;        // has_substream: a DVD private stream 1 packet with a payload
  bool has_pts = false;
  bool has_dts = false;
  uint64_t pts = 0;  // coded, 33 bits
  uint64_t dts = 0;
  bool has_buffer_size = false;
  uint32_t buffer_size = 0;     // bytes, scale applied
  uint64_t payload_offset = 0;  // substream header included
  int64_t payload_size = 0;     // as declared
};

struct CheckState;  // check_state.h; one per run

CheckState* check_create(const CheckConfig& config);  // null when out of memory
void check_destroy(CheckState* state);

void check_pack(CheckState& st, const CheckPack& pack);
// bound_bytes: the P-STD buffer bound of the system header by stream_id, where has_bound says
// one is given (a bound of 0 is a buffer of 0 bytes).
void check_system_header(CheckState& st, const uint32_t* bound_bytes, const bool* has_bound);
void check_packet(CheckState& st, const CheckPacket& packet);
// The decoders' packet record as the check takes it (substreams only in DVD files).
CheckPacket check_packet_of(const PacketRecord& record, bool is_dvd);
void check_data(CheckState& st, const uint8_t* data, size_t n);
// The end of the data, at end_offset: where the file ends (or its program end code), or, after a
// fatal condition, the first byte of the element that caused it. The last pack runs to there,
// and the units still open end with the bytes that came.
void check_end(CheckState& st, uint64_t end_offset);

// Exact values as text: num / den rounded half away from zero to `decimals` (0 to 6) places.
int check_format_fixed(CheckInt128 num, CheckInt128 den, int decimals, char* out);
