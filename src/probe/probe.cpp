// The run of pssift-probe: psSIFT's decoders walk the stream with an observer installed and no
// report; the observer writes a row as each record is complete. A pack's row waits for the
// next pack start code (its size), a packet's row for the next element (so that a packet cut
// by a fatal condition is not written).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/driver.h"
#include "probe/probe.h"
#include "probe/tables.h"
#include "table/output_file.h"
#include "units/units.h"

namespace {

struct ProbeRun {
  ProbeOptions options;
  TableWriter writer;
  OutputFile file;  // -o
  bool table_started = false;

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
  if (run.options.table == ProbeTable::packs) write_pack_row(run.writer, run.pack, end - run.pack.offset);
}

// only_complete: at a fatal condition, a packet whose payload was not read to its end is the
// one that failed, and is left out. The records tell: a packet after it has begun, or its own
// record says it is complete.
void write_pending_packet(ProbeRun& run, bool only_complete) {
  if (!run.packet_pending) return;
  run.packet_pending = false;
  const PacketRecord& latest = g_state.records.packet;
  if (only_complete && latest.number == run.packet.number && !latest.complete) return;
  if (run.options.table == ProbeTable::packets) write_packet_row(run.writer, run.packet, run.packet_pack);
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
  run.units_take_payload = run.units != nullptr && may_carry_units(packet.stream_id);
  if (!run.units_take_payload) return;
  UnitsPacket unit_packet;
  unit_packet.packet = packet.number;
  unit_packet.key = StreamKey{packet.stream_id, packet.has_substream, packet.substream};
  unit_packet.is_vob = state.is_vob && state.is_mpeg2;
  unit_packet.has_pts = packet.has_pts;
  unit_packet.has_dts = packet.has_dts;
  unit_packet.pts = packet.pts;
  unit_packet.dts = packet.dts;
  unit_packet.payload_offset = packet.payload_offset;
  unit_packet.payload_size = packet.payload_size;
  units_packet(*run.units, unit_packet);
}

void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.units_take_payload) units_data(*run.units, data, size);
}

void on_unit(void* context, const UnitRecord& unit) {
  write_unit_row(static_cast<ProbeRun*>(context)->writer, unit);
}

// ---- the output ----

[[noreturn]] void fail_output(ProbeRun& run, int error) {
  std::fprintf(stderr, "pssift-probe: cannot write %s: %s\n",
               run.options.output != nullptr ? run.options.output : "standard output",
               std::strerror(error));
  output_discard(run.file);
  std::exit(kProbeUsage);
}

// -o OUT: written whole or not at all (see output_file.h); else standard output.
int open_output(ProbeRun& run) {
  if (run.options.output == nullptr) return 1;
  const int error = output_open(run.file, run.options.output);
  if (error != 0) fail_output(run, error);
  return run.file.fd;
}

// Writes the rest and puts the file in place; exits with status 2 when that fails.
void close_output(ProbeRun& run) {
  if (!table_flush(run.writer)) fail_output(run, run.writer.error);
  const int error = output_commit(run.file);
  if (error != 0) fail_output(run, error);
}

// The rows up to the element that failed, then psSIFT's message on standard error. The pack
// that holds that element runs to its start.
void on_fatal(void* context, const char* message) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.table_started) {
    write_pending_packet(run, true);
    write_pending_pack(run, g_state.records.element_offset);
    close_output(run);  // units still open are not written: they have not come whole
  } else {
    output_discard(run.file);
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
  const int fd = open_output(run);

  state.verbose_level = 0;
  state.observer = &kObserver;
  state.out.on_fatal = on_fatal;
  state.out.fatal_context = &run;
  const uint32_t first_code = open_stream(state, options.path);

  switch (options.table) {
    case ProbeTable::packs:
      table_start(run.writer, fd, options.format, kPackColumns, kPackColumnCount);
      break;
    case ProbeTable::packets:
      table_start(run.writer, fd, options.format, kPacketColumns, kPacketColumnCount);
      break;
    case ProbeTable::units:
      table_start(run.writer, fd, options.format, kUnitColumns, kUnitColumnCount);
      run.units = units_create(UnitsCallbacks{&run, on_unit, nullptr});
      if (run.units == nullptr) fail_output(run, ENOMEM);
      units_set_scan_path(*run.units, state.scan_path);
      break;
  }
  run.table_started = true;

  walk_stream(state, first_code);

  write_pending_packet(run, false);
  write_pending_pack(run, bit_position(state.reader) >> 3);
  if (run.units != nullptr) {
    units_finish(*run.units);
    units_destroy(run.units);
    run.units = nullptr;
  }
  close_input(state.reader);
  close_output(run);
  return 0;
}
