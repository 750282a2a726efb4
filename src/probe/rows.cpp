// pssift-probe's rows as the walk goes (see rows.h).
#include "probe/rows.h"

#include "probe/tables.h"

namespace {

void write_pending_pack(ProbeRows& rows, uint64_t end) {
  if (!rows.pack_pending) return;
  rows.pack_pending = false;
  if (rows.packs != nullptr) write_pack_row(*rows.packs, rows.pack, end - rows.pack.offset);
}

// only_complete: at a fatal condition, a packet whose payload was not read to its end is the
// one that failed, and is left out. The records tell: a packet after it has begun, or its own
// record says it is complete.
void write_pending_packet(ProbeRows& rows, const AnalysisState& state, bool only_complete) {
  if (!rows.packet_pending) return;
  rows.packet_pending = false;
  const PacketRecord& latest = state.records.packet;
  if (only_complete && latest.number == rows.packet.number && !latest.complete) return;
  if (rows.packets != nullptr) write_packet_row(*rows.packets, rows.packet, rows.packet_pack);
}

// Streams that may carry access units: MPEG audio and video, private stream 1.
bool may_carry_units(uint8_t stream_id) {
  return stream_id == 0xBD || (stream_id >= 0xC0 && stream_id <= 0xEF);
}

}  // namespace

void probe_rows_pack(ProbeRows& rows, const AnalysisState& state) {
  write_pending_packet(rows, state, false);
  const PackRecord& pack = state.records.pack;
  write_pending_pack(rows, pack.offset);
  rows.pack = pack;
  rows.pack_pending = true;
  if (rows.units != nullptr) {
    units_pack(*rows.units, UnitsPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  }
  if (rows.navs != nullptr) navs_pack(*rows.navs, pack, state.is_mpeg2);
}

void probe_rows_system_header(ProbeRows& rows, const AnalysisState& state) {
  write_pending_packet(rows, state, false);
}

void probe_rows_packet(ProbeRows& rows, const AnalysisState& state) {
  write_pending_packet(rows, state, false);
  const PacketRecord& packet = state.records.packet;
  rows.packet = packet;
  rows.packet_pending = true;
  rows.packet_pack = state.records.pack.number;
  if (rows.navs != nullptr) navs_packet(*rows.navs, packet);
  rows.units_take_payload = rows.units != nullptr && may_carry_units(packet.stream_id);
  if (!rows.units_take_payload) return;
  units_packet(*rows.units, units_packet_of(packet, state.is_vob && state.is_mpeg2));
}

void probe_rows_finish(ProbeRows& rows, const AnalysisState& state, uint64_t end, bool fatal) {
  write_pending_packet(rows, state, fatal);
  write_pending_pack(rows, end);
  if (rows.units != nullptr) units_finish(*rows.units);
  navs_finish(rows.navs, end);
  rows.navs = nullptr;
}
