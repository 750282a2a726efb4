// What pssift-probe's observer does as the decoders walk: a pack's row waits for the next pack
// start code (its size), a packet's row for the next element (so that a packet cut by a fatal
// condition is not written), and the units and NAV packs layers take the packs, packets and
// payload they need. pssift-probe's run and the reader of the Python module (src/reader) both
// walk with it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "probe/navs.h"
#include "state/analysis_state.h"
#include "table/table.h"
#include "units/units.h"

struct ProbeRows {
  TableWriter* packs = nullptr;  // the writers of the tables, null when not written
  TableWriter* packets = nullptr;
  UnitsState* units = nullptr;   // the units layer, when the units are written
  ProbeNavs* navs = nullptr;     // the NAV packs layer, when the navs are written

  bool pack_pending = false;
  PackRecord pack;
  bool packet_pending = false;
  PacketRecord packet;
  uint64_t packet_pack = 0;
  bool units_take_payload = false;  // the current packet's payload goes to the units
};

void probe_rows_pack(ProbeRows& rows, const AnalysisState& state);
void probe_rows_system_header(ProbeRows& rows, const AnalysisState& state);
void probe_rows_packet(ProbeRows& rows, const AnalysisState& state);
inline void probe_rows_payload(ProbeRows& rows, const uint8_t* data, size_t size) {
  if (rows.units_take_payload) units_data(*rows.units, data, size);
  if (rows.navs != nullptr) navs_data(*rows.navs, data, size);
}

// The data end at end (the end of the file, or where the element a fatal condition stopped at
// begins): the rows still waiting are written (after a fatal condition, not a packet whose
// payload was cut), the units still open end with the bytes that came, and the NAV packs are
// judged up to there and their layer freed. The units layer stays the caller's to free.
void probe_rows_finish(ProbeRows& rows, const AnalysisState& state, uint64_t end, bool fatal);
