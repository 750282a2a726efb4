// Program stream syntax: timestamps, pack and system headers, packets and their headers.
#pragma once

#include <cstdint>

#include "report/printer.h"
#include "state/analysis_state.h"

// Which packet header a timestamp block belongs to: selects the level-1 texts and whether
// PTS and DTS are tested against the latest SCR.
enum class TimestampContext { padding_packet, mpeg1_packet, mpeg2_pes };

// The SCR of a pack header, after its prefix: 36 bits, and the 9-bit extension in MPEG-2.
void read_scr(AnalysisState& state);
// One 40-bit PTS block; returns 5, its header bytes.
int read_pts(AnalysisState& state, TimestampContext context);
// A PTS block and a DTS block; returns 10.
int read_pts_dts(AnalysisState& state, TimestampContext context);

// The elements of the dispatch loop; each is called with the start code just read.
void read_pack_header(AnalysisState& state, uint32_t code);
void read_system_header(AnalysisState& state, uint32_t code);
void decode_packet(AnalysisState& state, uint8_t stream_id);

// MPEG-1 packet header (stuffing, buffer fields, timestamps or the 0x0F marker); returns
// header_bytes. decode_mpeg1_packet reads the header and then takes the payload.
int64_t read_mpeg1_packet_header(AnalysisState& state, TimestampContext context);
void decode_mpeg1_packet(AnalysisState& state);

// MPEG-2 PES header with all its optional fields, then the payload.
void decode_pes_packet(AnalysisState& state);

// The records of the observer's programs (state.observer set): the value of a timestamp's
// three fields, a P-STD buffer size in bytes, a new packet's record (begun by the walk of
// walk_stream at the packet's start code, before the decoder runs), its payload's place (then
// the observer's packet call), and its payload passed on in spans as it is read.
inline bool keeps_records(const AnalysisState& state) { return state.observer != nullptr; }
// The record programs' reading of a group: kept out of line, so that the report's own reads
// stay as the compiler laid them out before.
template <size_t N>
[[gnu::noinline, gnu::cold]] void read_fields_kept(AnalysisState& state,
                                                   const FieldSpec (&group)[N], uint32_t* values) {
  read_fields(state, group, values);
}
// read_fields that hands the values out only while records are kept: the report's runs take
// the call with nothing to keep, as before.
template <size_t N>
inline void read_fields_for_records(AnalysisState& state, const FieldSpec (&group)[N],
                                    uint32_t* values) {
  if (keeps_records(state)) {
    read_fields_kept(state, group, values);
  } else {
    read_fields(state, group);
  }
}
uint64_t timestamp_from_fields(uint32_t high, uint32_t middle, uint32_t low);
uint32_t buffer_size_bytes(uint32_t scale, uint32_t size);
void begin_packet_record(AnalysisState& state, uint8_t stream_id);
void record_payload(AnalysisState& state, uint64_t payload_offset, int64_t payload_length);
void pass_payload(AnalysisState& state, int64_t payload_length);
