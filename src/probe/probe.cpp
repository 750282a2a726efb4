// The run of pssift-probe: the reader walks the stream once and writes each table shown into
// its writer here, on standard output or on its -o file; this file is the command's side of
// it: the outputs, their failures and the fatal message.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "probe/probe.h"
#include "probe/tables.h"
#include "reader/reader.h"
#include "table/output_file.h"

namespace {

struct ProbeOutput {
  TableWriter writer;
  OutputFile file;              // -o
  const char* name = nullptr;   // for messages
};

struct ProbeRun {
  ProbeOptions options;
  ProbeOutput outputs[kProbeTableKinds];  // in the order of the tables shown
};

ProbeRun g_run;  // the writers' buffers, not on the stack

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

ReaderTable reader_table_of(ProbeTable table) {
  switch (table) {
    case ProbeTable::packets: return ReaderTable::packets;
    case ProbeTable::packs: return ReaderTable::packs;
    case ProbeTable::units: return ReaderTable::units;
    case ProbeTable::navs: return ReaderTable::navs;
    case ProbeTable::cells: break;  // a disc's (disc.cpp)
  }
  return ReaderTable::packets;
}

// The header of each table on its output.
void start_tables(ProbeRun& run) {
  const ProbeOptions& options = run.options;
  for (int t = 0; t < options.table_count; ++t) {
    TableWriter& writer = run.outputs[t].writer;
    table_start(writer, writer.fd, options.format, table_schema(reader_table_of(options.tables[t])),
                options.keep[t]);
  }
}

[[noreturn]] void fail_stream(const char* message) {
  std::fprintf(stderr, "pssift-probe: %s\n", message);
  std::exit(kProbeBadInput);
}

}  // namespace

int run_probe(const ProbeOptions& options) {
  ProbeRun& run = g_run;
  run.options = options;
  open_outputs(run);

  ReaderOptions reading;
  reading.paths = options.paths;
  reading.path_count = options.path_count;
  reading.errno_messages = false;
  for (int t = 0; t < options.table_count; ++t) {
    const ReaderTable table = reader_table_of(options.tables[t]);
    reading.tables |= 1u << static_cast<unsigned>(table);
    reading.writers[static_cast<int>(table)] = &run.outputs[t].writer;
  }
  Reader* reader = reader_create(reading);
  if (reader == nullptr) fail_output(run, run.outputs[0], ENOMEM);
  // The stream is opened before anything is written: one that cannot be read leaves no table.
  if (!reader_open(*reader)) {
    discard_outputs(run);
    fail_stream(reader_message(*reader));
  }
  start_tables(run);
  if (!reader_start(*reader)) fail_output(run, run.outputs[0], ENOMEM);
  reader_walk(*reader);
  // The rows up to the end, or up to the element a fatal condition stopped at (the pack that
  // holds it runs to there, and the units still open end with the bytes that came).
  close_outputs(run);
  const ReaderEnd end = reader_end(*reader);
  if (end == ReaderEnd::no_memory) fail_output(run, run.outputs[0], ENOMEM);
  if (end != ReaderEnd::done) fail_stream(reader_message(*reader));
  reader_destroy(reader);
  return 0;
}
