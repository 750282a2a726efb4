// The run of pssift-check: psSIFT's decoders walk the stream with an observer installed and no
// report; the observer hands every pack, system header, packet and payload span to the model,
// which writes the CSV rows as they become final. The summary follows the walk.
//
// A file that cannot be opened or read ends the program with status 2 and nothing written; a
// file without a pack start code with status 1 and nothing written; a fatal condition of the
// stream itself ends the walk, and the model is judged up to there, the data ending where the
// element that caused it begins (status 1, the message quoted).

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/program.h"
#include "driver/driver.h"
#include "table/output_file.h"

namespace {

struct CsvOutput {
  const char* path = nullptr;  // as given; null when not asked for
  OutputFile file;
  bool open = false;
  TableWriter writer;
};

struct CheckRun {
  CheckOptions options;
  CheckRunInfo info;
  CheckState* model = nullptr;
  CsvOutput csv;
  CsvOutput units;
  bool walking = false;
  int nav_fd = -1;  // the stream again, for the NAV packs' own bytes (DVD files)
};

AnalysisState g_state;  // holds the 1 MiB input block, so not on the stack
CheckRun g_run;

void remove_temps(CheckRun& run) {
  CsvOutput* files[2] = {&run.csv, &run.units};
  for (CsvOutput* f : files) {
    output_discard(f->file);
    f->open = false;
  }
}

[[noreturn]] void fail_output(CheckRun& run, const CsvOutput& f, int error) {
  std::fprintf(stderr, "pssift-check: cannot write %s: %s\n", f.path, std::strerror(error));
  remove_temps(run);
  std::exit(kCheckTrouble);
}

// Written whole or not at all (see output_file.h).
void open_output(CheckRun& run, CsvOutput& f, const TableSchema& schema) {
  if (f.path == nullptr) return;
  const int error = output_open(f.file, f.path);
  if (error != 0) fail_output(run, f, error);
  f.open = true;
  table_start(f.writer, f.file.fd, TableFormat::csv, schema);
}

void close_output(CheckRun& run, CsvOutput& f) {
  if (!f.open) return;
  if (!table_flush(f.writer)) fail_output(run, f, f.writer.error);
  const int error = output_commit(f.file);
  if (error != 0) fail_output(run, f, error);
  f.open = false;
}

// ---- the model's sinks ----

void on_violation(void* context, const CheckViolation& v) {
  auto& run = *static_cast<CheckRun*>(context);
  if (!run.csv.open) return;
  write_violation_row(run.csv.writer, v);
  if (run.csv.writer.failed) fail_output(run, run.csv, run.csv.writer.error);
}

void on_unit_row(void* context, const CheckUnitRow& row) {
  auto& run = *static_cast<CheckRun*>(context);
  write_unit_row(run.units.writer, row);
  if (run.units.writer.failed) fail_output(run, run.units, run.units.writer.error);
}

// The DVD-Video structure reads each NAV pack's bytes back from the file.
size_t read_stream_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  return check_read_fd_at(static_cast<CheckRun*>(context)->nav_fd, offset, buf, n);
}

// ---- the observer ----

void on_pack(void* context, const AnalysisState& state) {
  auto& run = *static_cast<CheckRun*>(context);
  const PackRecord& r = state.records.pack;
  check_pack(*run.model, CheckPack{r.number, r.offset, r.scr, r.mux_rate});
}

void on_system_header(void* context, const AnalysisState& state) {
  auto& run = *static_cast<CheckRun*>(context);
  const SystemHeaderRecord& header = state.records.system_header;
  check_system_header(*run.model, header.bound_bytes, header.has_bound);
}

void on_packet(void* context, const AnalysisState& state) {
  auto& run = *static_cast<CheckRun*>(context);
  const PacketRecord& r = state.records.packet;
  check_packet(*run.model, check_packet_of(r, run.info.dvd));
}

void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  check_data(*static_cast<CheckRun*>(context)->model, data, size);
}

void finish(CheckRun& run, uint64_t end);

void on_fatal(void* context, const char* message) {
  auto& run = *static_cast<CheckRun*>(context);
  copy_fatal_message(message, run.info.message, sizeof run.info.message);
  // A file that cannot be read is trouble (status 2); any other message is the stream's own.
  const bool unreadable = unreadable_message(run.info.message);
  if (!run.walking || unreadable) {
    std::fprintf(stderr, "pssift-check: %s\n", run.info.message);
    remove_temps(run);
    std::exit(unreadable ? kCheckTrouble : kCheckFail);
  }
  run.info.fatal = true;
  finish(run, g_state.records.element_offset);
}

const Observer kObserver = {&g_run, on_pack, on_system_header, on_packet, on_payload};

void finish(CheckRun& run, uint64_t end) {
  run.walking = false;
  check_end(*run.model, end);
  close_output(run, run.csv);
  close_output(run, run.units);
  const int status = print_check_summary(stdout, *run.model, run.info);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "pssift-check: cannot write standard output: %s\n", std::strerror(errno));
    std::exit(kCheckTrouble);
  }
  if (run.info.fatal) std::fprintf(stderr, "pssift-check: %s\n", run.info.message);
  std::exit(run.info.fatal ? kCheckFail : status);
}

}  // namespace

int run_check(const CheckOptions& options) {
  CheckRun& run = g_run;
  AnalysisState& state = g_state;
  run.options = options;
  run.info.path = options.path;
  run.csv.path = options.csv;
  run.units.path = options.units;

  state.verbose_level = 0;
  state.observer = &kObserver;
  state.out.on_fatal = on_fatal;
  state.out.fatal_context = &run;
  const uint32_t first_code = open_stream(state, options.path);
  run.info.is_mpeg2 = state.is_mpeg2;
  run.info.dvd = state.is_vob && state.is_mpeg2;

  CheckConfig cfg = check_config_of(state);
  cfg.listed = options.max;
  cfg.ignored = options.ignored;
  cfg.sinks.context = &run;
  cfg.sinks.violation = on_violation;
  cfg.sinks.unit_row = options.units != nullptr ? on_unit_row : nullptr;
  if (run.info.dvd) {
    run.nav_fd = ::open(options.path, O_RDONLY | O_CLOEXEC);
    if (run.nav_fd < 0) {
      std::fprintf(stderr, "pssift-check: Unable to open file %s: %s\n", options.path,
                   std::strerror(errno));
      return kCheckTrouble;
    }
    cfg.sinks.read_at = read_stream_at;
  }
  run.model = check_create(cfg);
  if (run.model == nullptr) {
    std::fprintf(stderr, "pssift-check: out of memory\n");
    return kCheckTrouble;
  }
  open_output(run, run.csv, table_schema(TableId::violations));
  open_output(run, run.units, table_schema(TableId::check_units));

  run.walking = true;
  walk_stream(state, first_code);
  const uint64_t end = bit_position(state.reader) >> 3;
  close_input(state.reader);
  finish(run, end);
  return kCheckTrouble;  // finish does not return
}
