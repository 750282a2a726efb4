// Access units: the pictures, audio frames and subpicture units of every stream, framed from
// the payload spans the decoders pass on, with their timestamps and decode times.
//
// The caller (pssift-probe, later pssift-check) tells the units layer of every pack and every
// packet with a packet header, then hands it the packet's payload in spans, in file order.
// Units are given back through a callback, in the order of their `unit` numbers (the order of
// their first bytes), each as soon as it and every unit before it are complete.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/pattern_scan.h"

__extension__ typedef __int128 UnitsInt128;

// An exact time in 27 MHz ticks: num / den, den > 0, reduced.
struct Ticks {
  UnitsInt128 num = 0;
  int64_t den = 1;
};

// Which stream a unit belongs to: the stream_id, and for a DVD private stream 1 packet with a
// payload its substream id.
struct StreamKey {
  uint8_t stream_id = 0;
  bool has_substream = false;
  uint8_t substream = 0;
};

// The summary's name of the stream (its substream's name when it has one), into out of
// kStreamNameSize bytes (stats/stream_stats.h).
void units_stream_name(const StreamKey& key, char* out);

// A pack as the units layer needs it.
struct UnitsPack {
  uint64_t pack = 0;     // number, from 0
  uint64_t offset = 0;   // file offset of the pack start code
  uint64_t scr = 0;      // 27 MHz: MPEG-2 base x 300 + extension, MPEG-1 SCR x 300
  uint32_t mux_rate = 0; // the field (x 50 for bytes per second)
};

// A packet with a packet header (video, MPEG audio, private stream 1, other headered ids).
struct UnitsPacket {
  uint64_t packet = 0;          // number, from 0, over all streams
  StreamKey key;
  bool is_vob = false;           // the file is read as a DVD file (MPEG-2 and ".vob")
  bool has_pts = false;
  bool has_dts = false;
  uint64_t pts = 0;              // coded, 33 bits, 90 kHz
  uint64_t dts = 0;
  uint64_t payload_offset = 0;   // file offset of the first payload byte (substream header included)
  int64_t payload_size = 0;      // as declared; fewer bytes may come when the file ends
};

// A complete (or, at the end of the data, cut) access unit.
struct UnitRecord {
  uint64_t unit = 0;             // over all streams, in the order of first bytes
  uint64_t index = 0;            // within its stream
  StreamKey key;
  const char* kind = "";         // "I", "P", "B", "D", "?", "frame", "spu"
  uint64_t pack = 0;             // where its first byte lies
  uint64_t packet = 0;
  uint64_t offset = 0;           // file offset of its first data byte
  uint64_t size = 0;             // its data bytes
  uint64_t last_pack = 0;        // where its last byte lies
  uint64_t last_offset = 0;
  bool has_pts = false;          // the coded timestamps it took
  bool has_dts = false;
  uint64_t pts = 0;
  uint64_t dts = 0;
  bool has_td = false;           // decode time
  bool inferred = false;
  Ticks td;                      // unwrapped, 27 MHz
  uint32_t segment = 0;          // clock segment of its last byte
  bool still = false;            // video: td more than 1 s after the td of the unit before
  int64_t first_pos = 0;         // stream positions (data bytes of its stream counted from 0):
  int64_t end_pos = 0;           // of its first byte, and just past its last
  bool has_ts_packet = false;    // the packet whose coded timestamps it took
  uint64_t ts_packet = 0;
};

// A framing loss: where it began and the bytes skipped.
struct FramingLoss {
  StreamKey key;
  uint64_t pack = 0;
  uint64_t offset = 0;
  uint64_t bytes = 0;
};

// A picture of a video stream: its unit's first picture header, told when the unit is complete.
struct UnitsPicture {
  StreamKey key;
  uint64_t pack = 0;    // the first byte of its picture start code
  uint64_t offset = 0;
  uint16_t temporal_reference = 0;
  uint8_t coding_type = 0;         // 1 I, 2 P, 3 B, 4 D
  bool has_sequence_header = false;  // in its unit
  bool has_gop_header = false;
  uint64_t unit_pack = 0;          // the unit's first byte
  uint64_t unit_offset = 0;
  uint8_t frame_rate_code = 0;     // of the sequence header in force; 0 before any
  bool field_picture = false;
  bool has_duration = false;
  Ticks duration;                  // 27 MHz
  bool has_pts = false;            // the coded PTS its unit took
  uint64_t pts = 0;
  uint64_t end_pack = 0;           // its last byte: before the first start code after its
  uint64_t end_offset = 0;         // picture start code that is not slice, extension or user data
};

struct UnitsCallbacks {
  void* context = nullptr;
  void (*unit)(void* context, const UnitRecord& unit) = nullptr;
  void (*loss)(void* context, const FramingLoss& loss) = nullptr;  // may be null
  // May be null. Called as soon as a unit's extent and decode time are known, in the order of
  // its stream (not yet numbered: `unit` is 0 here); the unit comes back through `unit` later.
  void (*complete)(void* context, const UnitRecord& unit) = nullptr;
  // May be null. Video streams: each picture, in coding order, and each sequence_end_code
  // (where its first byte lies).
  void (*picture)(void* context, const UnitsPicture& picture) = nullptr;
  void (*sequence_end)(void* context, const StreamKey& key, uint64_t pack,
                       uint64_t offset) = nullptr;
};

// The streams that have units: 16 video, 32 MPEG audio and, in DVD files, 8 AC3, 8 DTS, 8 LPCM
// and 32 subpicture substreams. Their slot numbers, 0 to kUnitsStreamSlots - 1.
inline constexpr int kUnitsStreamSlots = 104;
// The slot of a stream, -1 for one that has no units (is_vob: the file is read as a DVD file).
int units_stream_slot(const StreamKey& key, bool is_vob);
// Bytes of a packet's payload in front of its data: the DVD substream header of the slot's kind.
int units_substream_header_bytes(int slot);

// A unit that is not complete yet ends at least this close to its stream's data so far: its end
// (stream position) is above units_stream_data(slot) - kUnitsEndLag.
inline constexpr int64_t kUnitsEndLag = 32;

// The timestamps of the packet given last, unwrapped (90 kHz), for a stream that has a slot.
struct UnitsPacketTimes {
  bool has_pts = false;
  bool has_dts = false;
  int64_t pts = 0;
  int64_t dts = 0;
  uint32_t segment = 0;
};

// A 33-bit timestamp (90 kHz) taken as the value nearest ref, k x 2^33 away from its coded value.
int64_t units_nearest_timestamp(int64_t ref, uint64_t coded);

struct UnitsState;  // defined in units_state.h; fixed size, allocated once per run

UnitsState* units_create(const UnitsCallbacks& callbacks);
void units_destroy(UnitsState* state);

// The pattern search the video framer uses (the run's scan path; the portable one by default).
void units_set_scan_path(UnitsState& state, ScanPath path);

struct PacketRecord;  // state/records.h
// The packet the decoders recorded, as units_packet takes it (is_vob: the file is read as a
// DVD file).
UnitsPacket units_packet_of(const PacketRecord& record, bool is_vob);

void units_pack(UnitsState& state, const UnitsPack& pack);
// Starts a packet; the spans of its payload follow.
void units_packet(UnitsState& state, const UnitsPacket& packet);
// The next n bytes of the current packet's payload (n may be any size; spans split anywhere).
void units_data(UnitsState& state, const uint8_t* data, size_t n);
// The end of the data: open units are completed with the bytes that came.
void units_finish(UnitsState& state);

// What the caller may ask between calls: the current packet's unwrapped timestamps (false when
// its stream has no slot), the data bytes of a slot's stream so far, and the smallest file
// offset at which a unit that is not complete yet (or a framing loss not yet reported) may
// begin (~0 when none may).
bool units_packet_times(const UnitsState& state, UnitsPacketTimes& out);
int64_t units_stream_data(const UnitsState& state, int slot);
uint64_t units_pending_offset(const UnitsState& state);
