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
#include "probe/rows.h"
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
  ProbeRows rows;
  TableWriter* unit_rows = nullptr;
  bool tables_started = false;
};

AnalysisState g_state;  // holds the 1 MiB input block, so not on the stack
ProbeRun g_run;

// ---- the observer ----

void on_pack(void* context, const AnalysisState& state) {
  probe_rows_pack(static_cast<ProbeRun*>(context)->rows, state);
}

void on_system_header(void* context, const AnalysisState& state) {
  probe_rows_system_header(static_cast<ProbeRun*>(context)->rows, state);
}

void on_packet(void* context, const AnalysisState& state) {
  probe_rows_packet(static_cast<ProbeRun*>(context)->rows, state);
}

void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  probe_rows_payload(static_cast<ProbeRun*>(context)->rows, data, size);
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
    probe_rows_finish(run.rows, g_state, g_state.records.element_offset, true);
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
        table_start(writer, writer.fd, options.format, table_schema(TableId::packs), keep);
        run.rows.packs = &writer;
        break;
      case ProbeTable::packets:
        table_start(writer, writer.fd, options.format, table_schema(TableId::packets), keep);
        run.rows.packets = &writer;
        break;
      case ProbeTable::units:
        table_start(writer, writer.fd, options.format, table_schema(TableId::units), keep);
        run.unit_rows = &writer;
        run.rows.units = units_create(UnitsCallbacks{&run, on_unit, nullptr});
        if (run.rows.units == nullptr) fail_output(run, run.outputs[t], ENOMEM);
        units_set_scan_path(*run.rows.units, state.scan_path);
        break;
      case ProbeTable::navs:
        table_start(writer, writer.fd, options.format, table_schema(TableId::navs), keep);
        run.rows.navs = navs_start(options.path, state.is_vob, state.scan_path, writer);
        if (run.rows.navs == nullptr) fail_output(run, run.outputs[t], ENOMEM);
        break;
    }
  }
  run.tables_started = true;

  walk_stream(state, first_code);

  probe_rows_finish(run.rows, state, bit_position(state.reader) >> 3, false);
  if (run.rows.units != nullptr) {
    units_destroy(run.rows.units);
    run.rows.units = nullptr;
  }
  close_input(state.reader);
  close_outputs(run);
  return 0;
}
