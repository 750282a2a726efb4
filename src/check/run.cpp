// The run of pssift-check: the reader walks the stream once with the buffer model, which writes
// the CSV rows as they become final; this file is the command's side of it: the two CSV files,
// the summary that follows the walk, the messages and the exit status.
//
// A file that cannot be opened or read ends the program with status 2 and nothing written; a
// file without a pack start code with status 1 and nothing written; a fatal condition of the
// stream itself ends the walk, and the model is judged up to there, the data ending where the
// element that caused it begins (status 1, the message quoted).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "check/program.h"
#include "disc/run.h"
#include "reader/reader.h"
#include "table/output_file.h"

namespace {

struct CsvOutput {
  const char* path = nullptr;  // as given; null when not asked for
  OutputFile file;
  bool open = false;
  TableWriter writer;
};

struct CheckRun {
  CsvOutput csv;
  CsvOutput units;
};

CheckRun g_run;  // the writers' buffers, not on the stack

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

[[noreturn]] void fail(CheckRun& run, const char* message, int status) {
  std::fprintf(stderr, "pssift-check: %s\n", message);
  remove_temps(run);
  std::exit(status);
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

}  // namespace

int run_check(const CheckOptions& options) {
  // One argument that is a folder or a disc image: the disc's check.
  if (options.path_count == 1) {
    const int status = run_disc_check(options);
    if (status >= 0) return status;
  }
  CheckRun& run = g_run;
  run.csv.path = options.csv;
  run.units.path = options.units;

  ReaderOptions reading;
  reading.paths = options.paths;
  reading.path_count = options.path_count;
  reading.errno_messages = false;
  reading.check = true;
  reading.listed = options.max;
  reading.ignored = options.ignored;
  if (options.csv != nullptr) {
    reading.tables |= 1u << static_cast<unsigned>(ReaderTable::violations);
    reading.writers[static_cast<int>(ReaderTable::violations)] = &run.csv.writer;
  }
  if (options.units != nullptr) {
    reading.tables |= 1u << static_cast<unsigned>(ReaderTable::check_units);
    reading.writers[static_cast<int>(ReaderTable::check_units)] = &run.units.writer;
  }
  Reader* reader = reader_create(reading);
  if (reader == nullptr) fail(run, "out of memory", kCheckTrouble);
  // A file that cannot be read is trouble (status 2); any other message is the stream's own.
  if (!reader_open(*reader)) {
    const char* message = reader_message(*reader);
    fail(run, message, unreadable_message(message) ? kCheckTrouble : kCheckFail);
  }
  open_output(run, run.csv, table_schema(TableId::violations));
  open_output(run, run.units, table_schema(TableId::check_units));
  if (!reader_start(*reader)) fail(run, "out of memory", kCheckTrouble);

  reader_walk(*reader);
  const ReaderEnd end = reader_end(*reader);
  if (end == ReaderEnd::io_error) fail(run, reader_message(*reader), kCheckTrouble);
  if (end == ReaderEnd::no_memory) fail(run, "out of memory", kCheckTrouble);
  close_output(run, run.csv);
  close_output(run, run.units);
  const int status = reader_print_summary(*reader, stdout);
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "pssift-check: cannot write standard output: %s\n", std::strerror(errno));
    std::exit(kCheckTrouble);
  }
  if (end == ReaderEnd::fatal) {
    std::fprintf(stderr, "pssift-check: %s\n", reader_message(*reader));
    std::exit(kCheckFail);
  }
  reader_destroy(reader);
  return status;
}
