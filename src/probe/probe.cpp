// The run of pssift-probe: psSIFT's decoders walk the stream with an observer installed and no
// report; the observer writes a row as each record is complete. A pack's row waits for the
// next pack start code (its size), a packet's row for the next element (so that a packet cut
// by a fatal condition is not written). The navs table has a run of its own (navs.cpp).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "probe/navs.h"
#include "probe/probe.h"
#include "probe/tables.h"
#include "table/output_file.h"
#include "units/units.h"

namespace {

struct ProbeOutput {
  TableWriter writer;
  OutputFile file;              // -o
  const char* name = nullptr;   // for messages
};

struct ProbeRun {
  ProbeOptions options;
  ProbeOutput outputs[kProbeTableKinds];  // in the order of the tables shown
  TableWriter* packs = nullptr;           // the writer of each table, null when not shown
  TableWriter* packets = nullptr;
  TableWriter* unit_rows = nullptr;
  ProbeNavs* navs = nullptr;
  bool tables_started = false;

  bool pack_pending = false;
  PackRecord pack;
  bool packet_pending = false;
  PacketRecord packet;
  uint64_t packet_pack = 0;

  UnitsState* units = nullptr;
  bool units_take_payload = false;  // the current packet's payload goes to the units
};

AnalysisState g_state;  // holds the 1 MiB input block, so not on the stack
ProbeRun g_run;

void write_pending_pack(ProbeRun& run, uint64_t end) {
  if (!run.pack_pending) return;
  run.pack_pending = false;
  if (run.packs != nullptr) write_pack_row(*run.packs, run.pack, end - run.pack.offset);
}

// only_complete: at a fatal condition, a packet whose payload was not read to its end is the
// one that failed, and is left out. The records tell: a packet after it has begun, or its own
// record says it is complete.
void write_pending_packet(ProbeRun& run, bool only_complete) {
  if (!run.packet_pending) return;
  run.packet_pending = false;
  const PacketRecord& latest = g_state.records.packet;
  if (only_complete && latest.number == run.packet.number && !latest.complete) return;
  if (run.packets != nullptr) write_packet_row(*run.packets, run.packet, run.packet_pack);
}

// ---- the observer ----

void on_pack(void* context, const AnalysisState& state) {
  auto& run = *static_cast<ProbeRun*>(context);
  write_pending_packet(run, false);
  const PackRecord& pack = state.records.pack;
  write_pending_pack(run, pack.offset);
  run.pack = pack;
  run.pack_pending = true;
  if (run.units != nullptr) {
    units_pack(*run.units, UnitsPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  }
  if (run.navs != nullptr) navs_pack(*run.navs, pack, state.is_mpeg2);
}

void on_system_header(void* context, const AnalysisState&) {
  write_pending_packet(*static_cast<ProbeRun*>(context), false);
}

// Streams that may carry access units: MPEG audio and video, private stream 1.
bool may_carry_units(uint8_t stream_id) { return stream_id == 0xBD || (stream_id >= 0xC0 && stream_id <= 0xEF); }

void on_packet(void* context, const AnalysisState& state) {
  auto& run = *static_cast<ProbeRun*>(context);
  write_pending_packet(run, false);
  const PacketRecord& packet = state.records.packet;
  run.packet = packet;
  run.packet_pending = true;
  run.packet_pack = state.records.pack.number;
  if (run.navs != nullptr) navs_packet(*run.navs, packet);
  run.units_take_payload = run.units != nullptr && may_carry_units(packet.stream_id);
  if (!run.units_take_payload) return;
  units_packet(*run.units, units_packet_of(packet, state.is_vob && state.is_mpeg2));
}

void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.units_take_payload) units_data(*run.units, data, size);
  if (run.navs != nullptr) navs_data(*run.navs, data, size);
}

void on_unit(void* context, const UnitRecord& unit) {
  write_unit_row(*static_cast<ProbeRun*>(context)->unit_rows, unit);
}

// ---- the outputs ----

void discard_outputs(ProbeRun& run) {
  for (int t = 0; t < run.options.table_count; ++t) output_discard(run.outputs[t].file);
}

[[noreturn]] void fail_output(ProbeRun& run, const ProbeOutput& output, int error) {
  std::fprintf(stderr, "pssift-probe: cannot write %s: %s\n", output.name, std::strerror(error));
  discard_outputs(run);
  std::exit(kProbeUsage);
}

// -o OUT for each table: written whole or not at all (see output_file.h); without -o the one
// table goes to standard output.
void open_outputs(ProbeRun& run) {
  for (int t = 0; t < run.options.table_count; ++t) {
    ProbeOutput& output = run.outputs[t];
    output.name = run.options.output_count > 0 ? run.options.outputs[t] : "standard output";
    output.writer.fd = 1;
    if (run.options.output_count == 0) continue;
    const int error = output_open(output.file, output.name);
    if (error != 0) fail_output(run, output, error);
    output.writer.fd = output.file.fd;
    // Two tables renamed onto one file would leave only the second.
    for (int u = 0; u < t; ++u) {
      const OutputFile& other = run.outputs[u].file;
      if (output.file.temp[0] != '\0' && other.temp[0] != '\0' &&
          std::strcmp(output.file.target, other.target) == 0) {
        std::fprintf(stderr, "pssift-probe: -o names one file for two tables: %s\n", output.name);
        discard_outputs(run);
        std::exit(kProbeUsage);
      }
    }
  }
}

// Writes the rest and puts the files in place; exits with status 2 when that fails.
void close_outputs(ProbeRun& run) {
  for (int t = 0; t < run.options.table_count; ++t) {
    ProbeOutput& output = run.outputs[t];
    if (!table_flush(output.writer)) fail_output(run, output, output.writer.error);
  }
  for (int t = 0; t < run.options.table_count; ++t) {
    const int error = output_commit(run.outputs[t].file);
    if (error != 0) fail_output(run, run.outputs[t], error);
  }
}

// The rows up to the element that failed, then psSIFT's message on standard error. The data
// ends where that element begins: the pack that holds it runs to there, and the units still
// open end with the bytes that came, as at the end of a file.
void on_fatal(void* context, const char* message) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.tables_started) {
    write_pending_packet(run, true);
    write_pending_pack(run, g_state.records.element_offset);
    // The data end where the element that failed begins: the units still open end with the
    // bytes that came, and the NAV packs are judged up to there.
    if (run.units != nullptr) units_finish(*run.units);
    navs_finish(run.navs, g_state.records.element_offset);
    run.navs = nullptr;
    close_outputs(run);
  } else {
    discard_outputs(run);
  }
  while (*message == '\n' || *message == ' ') ++message;
  size_t length = std::strlen(message);
  while (length > 0 && message[length - 1] == '\n') --length;
  std::fprintf(stderr, "pssift-probe: %.*s\n", static_cast<int>(length), message);
  std::exit(kProbeBadInput);
}

const Observer kObserver = {&g_run, on_pack, on_system_header, on_packet, on_payload};

}  // namespace

int run_probe(const ProbeOptions& options) {
  ProbeRun& run = g_run;
  AnalysisState& state = g_state;
  run.options = options;
  open_outputs(run);

  state.verbose_level = 0;
  state.observer = &kObserver;
  state.out.on_fatal = on_fatal;
  state.out.fatal_context = &run;
  const uint32_t first_code = open_stream(state, options.path);

  for (int t = 0; t < options.table_count; ++t) {
    TableWriter& writer = run.outputs[t].writer;
    const uint64_t keep = options.keep[t];
    switch (options.tables[t]) {
      case ProbeTable::packs:
        table_start(writer, writer.fd, options.format, kPackColumns, kPackColumnCount, keep);
        run.packs = &writer;
        break;
      case ProbeTable::packets:
        table_start(writer, writer.fd, options.format, kPacketColumns, kPacketColumnCount, keep);
        run.packets = &writer;
        break;
      case ProbeTable::units:
        table_start(writer, writer.fd, options.format, kUnitColumns, kUnitColumnCount, keep);
        run.unit_rows = &writer;
        run.units = units_create(UnitsCallbacks{&run, on_unit, nullptr});
        if (run.units == nullptr) fail_output(run, run.outputs[t], ENOMEM);
        units_set_scan_path(*run.units, state.scan_path);
        break;
      case ProbeTable::navs:
        table_start(writer, writer.fd, options.format, kNavColumns, kNavColumnCount, keep);
        run.navs = navs_start(options.path, state.is_vob, state.scan_path, writer);
        if (run.navs == nullptr) fail_output(run, run.outputs[t], ENOMEM);
        break;
    }
  }
  run.tables_started = true;

  walk_stream(state, first_code);

  write_pending_packet(run, false);
  write_pending_pack(run, bit_position(state.reader) >> 3);
  navs_finish(run.navs, bit_position(state.reader) >> 3);
  run.navs = nullptr;
  if (run.units != nullptr) {
    units_finish(*run.units);
    units_destroy(run.units);
    run.units = nullptr;
  }
  close_input(state.reader);
  close_outputs(run);
  return 0;
}
