// The run of pssift-probe: psSIFT's decoders walk the stream with an observer installed and no
// report; the observer writes a row as each record is complete. A pack's row waits for the
// next pack start code (its size), a packet's row for the next element (so that a packet cut
// by a fatal condition is not written). The navs table comes from the DVD layer, fed with the
// walk and with the pictures of the units layer's video framer; its rows come as each NAV pack
// is judged, up to 120 s of the stream after it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "driver/driver.h"
#include "dvd/dvd_units.h"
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
  TableWriter* nav_rows = nullptr;
  bool tables_started = false;

  bool pack_pending = false;
  PackRecord pack;
  bool packet_pending = false;
  PacketRecord packet;
  uint64_t packet_pack = 0;

  UnitsState* units = nullptr;
  bool units_take_payload = false;  // the current packet's payload goes to the units
  bool units_dropped = false;       // units given back from now on are not written

  DvdState* dvd = nullptr;
  int dvd_fd = -1;  // the stream, for the NAV packs' bytes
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
  if (run.dvd != nullptr) {
    dvd_pictures_until(*run.dvd, units_pending_offset(*run.units));
    dvd_pack(*run.dvd, DvdPack{pack.number, pack.offset, pack.scr / 300,
                               static_cast<uint32_t>(pack.scr % 300), pack.mux_rate,
                               state.is_mpeg2});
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
  if (run.dvd != nullptr) {
    dvd_packet(*run.dvd, DvdPacket{packet.number, packet.offset, packet.stream_id,
                                   packet.has_substream, packet.substream, packet.payload_offset,
                                   packet.payload_size, packet.has_pts, packet.has_dts,
                                   packet.pts, packet.dts});
  }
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
  if (run.dvd != nullptr) dvd_data(*run.dvd, data, size);
}

void on_unit(void* context, const UnitRecord& unit) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.unit_rows != nullptr && !run.units_dropped) write_unit_row(*run.unit_rows, unit);
}

void on_picture(void* context, const UnitsPicture& picture) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.dvd != nullptr) dvd_units_picture(*run.dvd, picture);
}

void on_sequence_end(void* context, const StreamKey& key, uint64_t pack, uint64_t offset) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.dvd != nullptr) dvd_units_sequence_end(*run.dvd, key, pack, offset);
}

void on_nav_row(void* context, const DvdNavRow& row) {
  write_nav_row(*static_cast<ProbeRun*>(context)->nav_rows, row);
}

size_t read_stream_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  const int fd = static_cast<ProbeRun*>(context)->dvd_fd;
  if (fd < 0) return 0;
  const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
  return got > 0 ? static_cast<size_t>(got) : 0;
}

// The end of the data for the DVD layer: the pictures still in the video framer first.
void finish_dvd(ProbeRun& run, uint64_t end_offset) {
  if (run.dvd == nullptr) return;
  if (run.units != nullptr) units_finish(*run.units);
  dvd_end(*run.dvd, end_offset);
  dvd_destroy(run.dvd);
  run.dvd = nullptr;
  if (run.dvd_fd >= 0) ::close(run.dvd_fd);
  run.dvd_fd = -1;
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

// The rows up to the element that failed, then psSIFT's message on standard error. The pack
// that holds that element runs to its start.
void on_fatal(void* context, const char* message) {
  auto& run = *static_cast<ProbeRun*>(context);
  if (run.tables_started) {
    write_pending_packet(run, true);
    write_pending_pack(run, g_state.records.element_offset);
    // Units still open are not written: they have not come whole. Their pictures still count
    // for the NAV packs, with the data ending where the element that failed begins.
    run.units_dropped = true;
    finish_dvd(run, g_state.records.element_offset);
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
        break;
      case ProbeTable::navs:
        table_start(writer, writer.fd, options.format, kNavColumns, kNavColumnCount, keep);
        run.nav_rows = &writer;
        break;
    }
  }
  if (run.unit_rows != nullptr || run.nav_rows != nullptr) {
    UnitsCallbacks callbacks{&run, on_unit, nullptr};
    if (run.nav_rows != nullptr) {
      callbacks.picture = on_picture;
      callbacks.sequence_end = on_sequence_end;
    }
    run.units = units_create(callbacks);
    if (run.units == nullptr) fail_output(run, run.outputs[0], ENOMEM);
    units_set_scan_path(*run.units, state.scan_path);
  }
  if (run.nav_rows != nullptr) {
    DvdCallbacks callbacks;
    callbacks.context = &run;
    callbacks.nav_row = on_nav_row;
    callbacks.read_at = read_stream_at;
    run.dvd = dvd_create(callbacks, state.is_vob);
    if (run.dvd == nullptr) fail_output(run, run.outputs[0], ENOMEM);
    run.dvd_fd = ::open(options.path, O_RDONLY | O_CLOEXEC);
  }
  run.tables_started = true;

  walk_stream(state, first_code);

  write_pending_packet(run, false);
  write_pending_pack(run, bit_position(state.reader) >> 3);
  finish_dvd(run, bit_position(state.reader) >> 3);
  if (run.units != nullptr) {
    units_finish(*run.units);
    units_destroy(run.units);
    run.units = nullptr;
  }
  close_input(state.reader);
  close_outputs(run);
  return 0;
}
