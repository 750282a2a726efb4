// The reader's walk: one observer that does at once what the observers of pssift-probe
// (probe/probe.cpp) and pssift-check (check/run.cpp) do, and table writers whose fields go to
// batches of columns (see reader.h).
#include "reader/reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <csetjmp>
#include <cstring>
#include <new>

#include "check/check_state.h"
#include "check/program.h"
#include "driver/driver.h"
#include "probe/navs.h"
#include "probe/rows.h"
#include "probe/tables.h"
#include "units/units.h"

// One table's writer and the batch it fills.
struct ReaderOutput {
  // The reader the output belongs to, so sink_full can reach the ready queue from the sink's
  // context alone.
  Reader* reader = nullptr;
  ReaderTable table = ReaderTable::packs;
  // Its data pointers go to the current batch's columns; aim_sink sets them again after each new
  // batch.
  TableColumns sink;  // the current batch's columns
  TableWriter writer;
  // The batch being filled; null once handed over, or when its allocation failed.
  ReaderBatch* current = nullptr;
};

// Everything one reading owns: the decoder state, the observer the decoders call, the jump buffer
// for fatal conditions, each table's output indexed by ReaderTable, and the FIFO of batches ready
// for reader_next.
struct Reader {
  ReaderOptions options;
  AnalysisState state;  // holds the 1 MiB input block
  Observer observer;
  // Returned by open_step and passed to every walk_step.
  uint32_t code = 0;    // the next start code of the walk
  // started is set once reader_start succeeds; walk_ended when walk_step reports the end; finished
  // once the tables are finished or the start failed.
  bool started = false;
  bool walk_ended = false;
  bool finished = false;
  ReaderEnd end = ReaderEnd::reading;
  char message[512] = {};
  int error = 0;
  // Set by guarded right before each step; on_fatal jumps back to it.
  std::jmp_buf jump;

  ReaderOutput outputs[kReaderTables];
  ReaderBatch* ready_head = nullptr;
  ReaderBatch* ready_tail = nullptr;
  bool out_of_memory = false;

  // What pssift-probe's observer keeps.
  ProbeRows rows;
  // The units table's writer, which on_probe_unit writes each unit reported by the units layer to.
  TableWriter* unit_rows = nullptr;

  // What pssift-check's observer keeps.
  CheckState* model = nullptr;
  CheckRunInfo info;
  // A second descriptor on the same file, opened only for DVD files, so the check can read at any
  // offset without moving the walk's input.
  int nav_fd = -1;
};

namespace {

bool wanted(const Reader& rd, ReaderTable table) {
  return (rd.options.tables >> static_cast<unsigned>(table) & 1) != 0;
}

// ---- batches ----

ReaderBatch* new_batch(ReaderTable table, size_t capacity, uint64_t keep) {
  auto* b = new (std::nothrow) ReaderBatch();
  if (b == nullptr) return nullptr;
  const TableSchema& info = table_schema(table);
  b->table = table;
  b->capacity = capacity;
  b->column_count = info.count;
  b->columns = info.columns;
  b->keep = keep;
  for (int c = 0; c < info.count; ++c) {
    if ((keep >> c & 1) == 0) continue;
    bool ok = true;
    switch (info.columns[c].type) {
      case ReaderColumnType::integer:
        b->values[c] = new (std::nothrow) int64_t[capacity];
        ok = b->values[c] != nullptr;
        break;
      case ReaderColumnType::seconds:
        b->values[c] = new (std::nothrow) double[capacity];
        ok = b->values[c] != nullptr;
        break;
      case ReaderColumnType::text:
        b->texts[c] = new (std::nothrow) char[capacity * kReaderTextSize];
        ok = b->texts[c] != nullptr;
        break;
    }
    if (!ok) {
      reader_free_batch(b);
      return nullptr;
    }
  }
  return b;
}

void enqueue(Reader& rd, ReaderBatch* b) {
  b->next = nullptr;
  if (rd.ready_tail != nullptr) {
    rd.ready_tail->next = b;
  } else {
    rd.ready_head = b;
  }
  rd.ready_tail = b;
}

ReaderBatch* pop_ready(Reader& rd) {
  ReaderBatch* b = rd.ready_head;
  if (b == nullptr) return nullptr;
  rd.ready_head = b->next;
  if (rd.ready_head == nullptr) rd.ready_tail = nullptr;
  b->next = nullptr;
  return b;
}

// Points the writer's columns at the batch's (none when there is no batch: the rows are then
// dropped, and the reading ends for want of memory).
void aim_sink(ReaderOutput& out) {
  TableColumns& sink = out.sink;
  const TableSchema& info = table_schema(out.table);
  ReaderBatch* b = out.current;
  for (int c = 0; c < info.count; ++c) {
    sink.type[c] = info.columns[c].type;
    sink.absent[c] = info.columns[c].absent;
    sink.data[c] = b == nullptr ? nullptr
                   : info.columns[c].type == ReaderColumnType::text
                       ? static_cast<void*>(b->texts[c])
                       : b->values[c];
  }
  sink.row = 0;
  sink.capacity = b != nullptr ? b->capacity : SIZE_MAX;
}

bool next_batch(ReaderOutput& out) {
  Reader& rd = *out.reader;
  out.current = new_batch(out.table, rd.options.batch_rows,
                          rd.options.keep[static_cast<int>(out.table)]);
  if (out.current == nullptr) rd.out_of_memory = true;
  aim_sink(out);
  return out.current != nullptr;
}

// The batch is full: it is handed over and the next one started.
void sink_full(void* context) {
  auto& out = *static_cast<ReaderOutput*>(context);
  if (out.current != nullptr) {
    out.current->rows = out.sink.row;
    enqueue(*out.reader, out.current);
  }
  next_batch(out);
}

// The rows so far of every table, as their last batches.
void hand_over_rest(Reader& rd) {
  for (ReaderOutput& out : rd.outputs) {
    if (out.current == nullptr) continue;
    out.current->rows = out.sink.row;
    if (out.current->rows > 0) {
      enqueue(rd, out.current);
    } else {
      reader_free_batch(out.current);
    }
    out.current = nullptr;
    aim_sink(out);
  }
}

// Each table started here always writes into batches. The returned writer lives in rd.outputs, so
// the pointer stays valid as long as the reader.
TableWriter* start_table(Reader& rd, ReaderTable table) {
  ReaderOutput& out = rd.outputs[static_cast<int>(table)];
  out.reader = &rd;
  out.table = table;
  out.sink.context = &out;
  out.sink.full = sink_full;
  next_batch(out);
  const TableSchema& info = table_schema(table);
  table_start_sink(out.writer, out.sink, info);
  return &out.writer;
}

// ---- as pssift-probe's observer (probe/rows.h) ----

void on_probe_unit(void* context, const UnitRecord& unit) {
  // Called by the units layer for each access unit it completes.
  write_unit_row(*static_cast<Reader*>(context)->unit_rows, unit);
}

// ---- as pssift-check's observer (check/run.cpp) ----

void on_violation(void* context, const CheckViolation& v) {
  auto& rd = *static_cast<Reader*>(context);
  // The check can run for check_units alone, so violations are written only when that table is
  // wanted.
  if (wanted(rd, ReaderTable::violations)) {
    write_violation_row(rd.outputs[static_cast<int>(ReaderTable::violations)].writer, v);
  }
}

void on_check_unit_row(void* context, const CheckUnitRow& row) {
  auto& rd = *static_cast<Reader*>(context);
  write_unit_row(rd.outputs[static_cast<int>(ReaderTable::check_units)].writer, row);
}

// The check's reads at an offset, served from nav_fd.
size_t read_stream_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  return check_read_fd_at(static_cast<Reader*>(context)->nav_fd, offset, buf, n);
}

void check_packet_of(Reader& rd, const PacketRecord& r) {
  check_packet(*rd.model, check_packet_of(r, rd.info.dvd));
}

// ---- the observer ----

void on_pack(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  // The probe rows take the record first, then the check gets the same pack.
  probe_rows_pack(rd.rows, state);
  if (rd.model != nullptr) {
    const PackRecord& pack = state.records.pack;
    check_pack(*rd.model, CheckPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  }
}

void on_system_header(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  probe_rows_system_header(rd.rows, state);
  if (rd.model != nullptr) {
    const SystemHeaderRecord& header = state.records.system_header;
    check_system_header(*rd.model, header.bound_bytes, header.has_bound);
  }
}

void on_packet(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  probe_rows_packet(rd.rows, state);
  if (rd.model != nullptr) check_packet_of(rd, state.records.packet);
}

void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& rd = *static_cast<Reader*>(context);
  // The same bytes go to both consumers. Neither keeps the pointer past this call, as far as this
  // code shows.
  probe_rows_payload(rd.rows, data, size);
  if (rd.model != nullptr) check_data(*rd.model, data, size);
}

// ---- the walk and its end ----

// The decoders' fatal condition: back to the frame that set the jump (see reader.h).
void on_fatal(void* context, const char* message) {
  auto& rd = *static_cast<Reader*>(context);
  // The message is copied before longjmp leaves the decoders' frames. setjmp in guarded then
  // returns 1, and guarded returns false.
  copy_fatal_message(message, rd.message, sizeof rd.message);
  std::longjmp(rd.jump, 1);
}

void open_step(Reader& rd) { rd.code = open_stream(rd.state, rd.options.path); }

void walk_until_ready(Reader& rd) {
  // Walks one element at a time until some table has a batch ready. With batch_rows 65536 and only
  // packets wanted, that is when the packets batch fills. It stops sooner at the end of the stream
  // or when memory ran out.
  while (rd.ready_head == nullptr && !rd.out_of_memory) {
    if (!walk_step(rd.state, rd.code)) {
      rd.walk_ended = true;
      return;
    }
  }
}

// Runs step with the fatal jump set; false when a fatal condition jumped out of it.
bool guarded(Reader& rd, void (*step)(Reader&)) {
  // setjmp returns 0 on the direct call and 1 when on_fatal jumps back. The step runs only in the
  // first case. The jump needs this frame still live, so setjmp sits in the function that calls
  // the step.
  if (setjmp(rd.jump) != 0) return false;
  step(rd);
  return true;
}

void set_io_error(Reader& rd, int error, const char* what) {
  rd.end = ReaderEnd::io_error;
  rd.error = error;
  // The message names the action, the path and strerror's text for the errno.
  std::snprintf(rd.message, sizeof rd.message, "%s %s: %s", what, rd.options.path,
                std::strerror(error));
}

// The data end at end (the end of the file, or the element a fatal condition stopped at): the
// tables are finished as the programs finish them, and their last rows handed over.
void finish(Reader& rd, bool fatal) {
  // After a fatal condition the data end where the failing element begins. Otherwise they end at
  // the reader's bit position in bytes; for example, bit 8192 gives byte 1024.
  const uint64_t end = fatal ? rd.state.records.element_offset : bit_position(rd.state.reader) >> 3;
  probe_rows_finish(rd.rows, rd.state, end, fatal);
  if (rd.model != nullptr) {
    rd.info.fatal = fatal;
    // The check's summary reports the decoders' fatal message, so it is copied before check_end.
    if (fatal) std::memcpy(rd.info.message, rd.message, sizeof rd.info.message);
    check_end(*rd.model, end);
  }
  close_input(rd.state.reader);
  // The rows the finishing steps just wrote, waiting packs, packets and NAV rows, go into the last
  // batches here.
  hand_over_rest(rd);
  rd.finished = true;
  // A fatal message of an unreadable stream is reported as io_error with EIO, not as fatal.
  if (fatal && unreadable_message(rd.message)) {
    rd.end = ReaderEnd::io_error;
    rd.error = EIO;
  } else {
    rd.end = fatal ? ReaderEnd::fatal : ReaderEnd::done;
  }
  // Running out of memory overrides any other end, because rows were dropped.
  if (rd.out_of_memory) rd.end = ReaderEnd::no_memory;
}

}  // namespace

void reader_free_batch(ReaderBatch* batch) {
  if (batch == nullptr) return;
  for (int c = 0; c < kReaderMaxColumns; ++c) {
    if (batch->columns != nullptr && c < batch->column_count &&
        batch->columns[c].type == ReaderColumnType::seconds) {
      delete[] static_cast<double*>(batch->values[c]);
    } else {
      delete[] static_cast<int64_t*>(batch->values[c]);
    }
    delete[] batch->texts[c];
  }
  delete batch;
}

const char* reader_table_name(ReaderTable table) { return table_schema(table).name; }

bool reader_table_by_name(const char* name, ReaderTable& out) { return table_by_name(name, out); }

const ReaderColumn* reader_columns(ReaderTable table, int& count) {
  const TableSchema& info = table_schema(table);
  count = info.count;
  return info.columns;
}

Reader* reader_create(const ReaderOptions& options) {
  auto* rd = new (std::nothrow) Reader();
  if (rd == nullptr) return nullptr;
  rd->options = options;
  // A batch of 0 rows could never be handed over, so the smallest batch is 1 row.
  if (rd->options.batch_rows == 0) rd->options.batch_rows = 1;
  for (int t = 0; t < kReaderTables; ++t) {
    const auto table = static_cast<ReaderTable>(t);
    // Asking for a table made by the check turns the check on, even when check was false.
    if (reader_table_of_check(table) && wanted(*rd, table)) {
      rd->options.check = true;
    }
  }
  return rd;
}

void reader_destroy(Reader* rd) {
  if (rd == nullptr) return;
  // The NAV layer is finished first, because its last rows go to batches that are freed below. The
  // units layer and the check model are freed next, then the files, then every batch.
  navs_finish(rd->rows.navs, 0);  // its rows, if any, go to the batches freed below
  rd->rows.navs = nullptr;
  if (rd->rows.units != nullptr) units_destroy(rd->rows.units);
  check_destroy(rd->model);
  close_input(rd->state.reader);
  if (rd->nav_fd >= 0) ::close(rd->nav_fd);
  for (ReaderOutput& out : rd->outputs) reader_free_batch(out.current);
  while (ReaderBatch* b = pop_ready(*rd)) reader_free_batch(b);
  delete rd;
}

bool reader_start(Reader& rd) {
  // A reader starts at most once. A second call, or a call after a failed start, returns false
  // without touching the state.
  if (rd.started || rd.end != ReaderEnd::reading) return false;
  // The open and read errors with their errno, before the decoders' own words.
  const int fd = ::open(rd.options.path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_io_error(rd, errno, "Unable to open file");
    return false;
  }
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    set_io_error(rd, EISDIR, "Unable to read from file");
    return false;
  }
  ::close(fd);

  AnalysisState& state = rd.state;
  // From here the decoders report each pack, system header, packet and payload to this reader, and
  // a fatal condition to on_fatal.
  rd.observer = Observer{&rd, on_pack, on_system_header, on_packet, on_payload};
  state.verbose_level = 0;
  state.observer = &rd.observer;
  state.out.on_fatal = on_fatal;
  state.out.fatal_context = &rd;
  // A fatal condition while opening ends the reading before any table is started.
  if (!guarded(rd, open_step)) {
    close_input(state.reader);
    if (unreadable_message(rd.message)) {
      rd.end = ReaderEnd::io_error;
      rd.error = EIO;
    } else {
      rd.end = ReaderEnd::fatal;
    }
    rd.finished = true;
    return false;
  }

  bool ok = true;
  if (wanted(rd, ReaderTable::packs)) rd.rows.packs = start_table(rd, ReaderTable::packs);
  if (wanted(rd, ReaderTable::packets)) rd.rows.packets = start_table(rd, ReaderTable::packets);
  if (wanted(rd, ReaderTable::units)) {
    rd.unit_rows = start_table(rd, ReaderTable::units);
    rd.rows.units = units_create(UnitsCallbacks{&rd, on_probe_unit, nullptr});
    ok = ok && rd.rows.units != nullptr;
    // The units layer is given the decoders' scan path, taken from the state after the open.
    if (rd.rows.units != nullptr) units_set_scan_path(*rd.rows.units, state.scan_path);
  }
  if (wanted(rd, ReaderTable::navs)) {
    TableWriter* writer = start_table(rd, ReaderTable::navs);
    rd.rows.navs = navs_start(rd.options.path, state.is_vob, state.scan_path, *writer);
    ok = ok && rd.rows.navs != nullptr;
  }
  if (wanted(rd, ReaderTable::violations)) start_table(rd, ReaderTable::violations);
  if (wanted(rd, ReaderTable::check_units)) start_table(rd, ReaderTable::check_units);
  if (ok && rd.options.check) {
    rd.info.path = rd.options.path;
    rd.info.is_mpeg2 = state.is_mpeg2;
    // A file is read as a DVD file only when it is both a VOB and MPEG-2.
    rd.info.dvd = state.is_vob && state.is_mpeg2;
    CheckConfig cfg = check_config_of(state);
    cfg.listed = rd.options.listed;
    cfg.sinks.context = &rd;
    cfg.sinks.violation = on_violation;
    cfg.sinks.unit_row = wanted(rd, ReaderTable::check_units) ? on_check_unit_row : nullptr;
    if (rd.info.dvd) {
      rd.nav_fd = ::open(rd.options.path, O_RDONLY | O_CLOEXEC);
      // This open can fail even though the first one succeeded, so the reading then ends as
      // io_error.
      if (rd.nav_fd < 0) {
        set_io_error(rd, errno, "Unable to open file");
        close_input(state.reader);
        rd.finished = true;
        return false;
      }
      cfg.sinks.read_at = read_stream_at;
    }
    rd.model = check_create(cfg);
    ok = rd.model != nullptr;
  }
  // Any failed allocation of a layer or of the check model ends the reading as no_memory, and the
  // input is closed.
  if (!ok) {
    close_input(state.reader);
    rd.end = ReaderEnd::no_memory;
    rd.finished = true;
    return false;
  }
  rd.started = true;
  return true;
}

ReaderBatch* reader_next(Reader& rd) {
  for (;;) {
    // Ready batches come first, so after finish the last ones are still returned. Once none is
    // left and finished is true, the result is null.
    if (ReaderBatch* b = pop_ready(rd)) return b;
    if (!rd.started || rd.finished) return nullptr;
    if (!guarded(rd, walk_until_ready)) {
      // A fatal jump ends the walk; the rows up to the failing element are finished and handed
      // over.
      finish(rd, true);
    } else if (rd.walk_ended || rd.out_of_memory) {
      finish(rd, false);
    }
  }
}

ReaderEnd reader_end(const Reader& rd) { return rd.end; }
const char* reader_message(const Reader& rd) { return rd.message; }
int reader_errno(const Reader& rd) { return rd.error; }

int reader_print_summary(const Reader& rd, std::FILE* out) {
  // Without the check, or before the reading finished, there is no summary: -1.
  if (rd.model == nullptr || !rd.finished) return -1;
  return print_check_summary(out, *rd.model, rd.info);
}

const char* const kReaderStreamFieldNames[kReaderStreamFields] = {
    "stream", "buffer", "units", "inferred", "untimed", "peak", "peak%", "pack",
    "min_slack_ms", "unit"};

bool reader_stream_lines(const Reader& rd, void* context,
                         void (*line)(void* context, const ReaderStreamLine& line)) {
  if (rd.model == nullptr || !rd.finished) return false;
  const CheckState& st = *rd.model;
  // Only streams that were seen get a line, in the order of the model's streams.
  for (const CheckStream& s : st.streams) {
    if (!s.seen) continue;
    CheckStreamLine text;
    check_stream_line(st, s, text);
    ReaderStreamLine l;
    const char* fields[kReaderStreamFields] = {text.stream,  text.buffer,       text.units,
                                               text.inferred, text.untimed,     text.peak,
                                               text.peak_percent, text.pack,    text.min_slack_ms,
                                               text.unit};
    for (int i = 0; i < kReaderStreamFields; ++i) l.fields[i] = fields[i];
    for (int i = 0; i < kRuleCount; ++i) {
      // counts is indexed by a rule's enum value and read in the order of kRulesInOrder, so
      // broken[i] goes with reader_rule_name(i).
      l.broken[i] = s.counts[static_cast<size_t>(kRulesInOrder.rule[i])];
    }
    line(context, l);
  }
  return true;
}

int reader_rule_count() { return kRuleCount; }
const char* reader_rule_name(int rule) {
  // An index outside 0 to kRuleCount − 1 gives an empty name rather than reading past the table.
  return rule >= 0 && rule < kRuleCount ? check_rule_name(kRulesInOrder.rule[rule]) : "";
}
