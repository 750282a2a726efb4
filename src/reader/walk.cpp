// The reader's walk: one observer that feeds the tables of pssift-probe (probe/rows.h), the
// buffer model of pssift-check and, through them, the units and the DVD layer, whichever are
// asked for (see reader.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>

#include "check/program.h"
#include "driver/driver.h"
#include "probe/navs.h"
#include "probe/tables.h"
#include "reader/reader_state.h"
#include "source/source.h"
#include "units/units.h"

namespace {

// ---- the sinks of the units and of the model ----

void on_probe_unit(void* context, const UnitRecord& unit) {
  write_unit_row(reader_writer(*static_cast<Reader*>(context), ReaderTable::units), unit);
}

void on_violation(void* context, const CheckViolation& v) {
  auto& rd = *static_cast<Reader*>(context);
  if (reader_wants(rd, ReaderTable::violations)) {
    write_violation_row(reader_writer(rd, ReaderTable::violations), v);
  }
  if (rd.options.violation != nullptr) rd.options.violation(rd.options.violation_context, v);
}

void on_check_unit_row(void* context, const CheckUnitRow& row) {
  write_unit_row(reader_writer(*static_cast<Reader*>(context), ReaderTable::check_units), row);
}

// The NAV packs' own bytes, read back from the stream.
size_t read_stream_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  return source_read_at(static_cast<Reader*>(context)->state.reader.source, offset, buf, n);
}

void on_nav_row(void* context, const DvdNavRow& row) {
  const Reader& rd = *static_cast<Reader*>(context);
  rd.options.nav_row(rd.options.nav_context, row);
}

// ---- the observer ----

// One observer set, made for what is asked for: the tables of pssift-probe (kRows), the model
// (kModel) or both, so that a program pays for no layer it does not run.
template <bool kRows, bool kModel>
void on_pack(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  if constexpr (kRows) probe_rows_pack(rd.rows, state);
  if constexpr (kModel) {
    const PackRecord& pack = state.records.pack;
    check_pack(*rd.model, CheckPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  }
  if (const Observer* also = rd.options.also; also != nullptr && also->pack != nullptr) {
    also->pack(also->context, state);
  }
}

template <bool kRows, bool kModel>
void on_system_header(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  if constexpr (kRows) probe_rows_system_header(rd.rows, state);
  if constexpr (kModel) {
    const SystemHeaderRecord& header = state.records.system_header;
    check_system_header(*rd.model, header.bound_bytes, header.has_bound);
  }
  if (const Observer* also = rd.options.also; also != nullptr && also->system_header != nullptr) {
    also->system_header(also->context, state);
  }
}

template <bool kRows, bool kModel>
void on_packet(void* context, const AnalysisState& state) {
  auto& rd = *static_cast<Reader*>(context);
  if constexpr (kRows) probe_rows_packet(rd.rows, state);
  if constexpr (kModel) {
    check_packet(*rd.model, check_packet_of(state.records.packet, rd.info.dvd));
  }
  if (const Observer* also = rd.options.also; also != nullptr && also->packet != nullptr) {
    also->packet(also->context, state);
  }
}

template <bool kRows, bool kModel>
void on_payload(void* context, const AnalysisState& state, const uint8_t* data, size_t size) {
  auto& rd = *static_cast<Reader*>(context);
  if constexpr (kRows) probe_rows_payload(rd.rows, data, size);
  if constexpr (kModel) check_data(*rd.model, data, size);
  if (const Observer* also = rd.options.also; also != nullptr && also->payload != nullptr) {
    also->payload(also->context, state, data, size);
  }
}

template <bool kRows, bool kModel>
Observer observer_of(Reader& rd) {
  return Observer{&rd, on_pack<kRows, kModel>, on_system_header<kRows, kModel>,
                  on_packet<kRows, kModel>, on_payload<kRows, kModel>};
}

Observer observer_for(Reader& rd, bool rows, bool model) {
  if (rows && model) return observer_of<true, true>(rd);
  if (model) return observer_of<false, true>(rd);
  return observer_of<true, false>(rd);
}

// ---- the walk and its end ----

// The decoders' fatal condition: back to the frame that set the jump (see reader.h).
void on_fatal(void* context, const char* message) {
  auto& rd = *static_cast<Reader*>(context);
  copy_fatal_message(message, rd.message, sizeof rd.message);
  std::longjmp(rd.jump, 1);
}

void open_step(Reader& rd) {
  if (rd.options.part_count > 0) {
    rd.code = open_stream_parts(rd.state, rd.options.parts, rd.options.part_count);
    rd.state.is_vob = true;
    return;
  }
  rd.code = open_stream_files(rd.state, rd.paths, rd.path_count);
}

void walk_until_ready(Reader& rd) {
  if (!rd.batched) {
    walk_stream(rd.state, rd.code);
    rd.walk_ended = true;
    return;
  }
  while (rd.ready_head == nullptr && !rd.out_of_memory) {
    if (!walk_step(rd.state, rd.code)) {
      rd.walk_ended = true;
      return;
    }
  }
}

// Runs step with the fatal jump set; false when a fatal condition jumped out of it.
bool guarded(Reader& rd, void (*step)(Reader&)) {
  if (setjmp(rd.jump) != 0) return false;
  step(rd);
  return true;
}

void set_io_error(Reader& rd, const char* path, int error, const char* what) {
  rd.end = ReaderEnd::io_error;
  rd.error = error;
  rd.error_path = path;
  std::snprintf(rd.message, sizeof rd.message, "%s %s: %s", what, path, std::strerror(error));
}

// A fatal message ends the reading: an I/O error when it is of a file that cannot be read.
void end_in_message(Reader& rd) {
  if (unreadable_message(rd.message)) {
    rd.end = ReaderEnd::io_error;
    rd.error = EIO;
    const Source& source = rd.state.reader.source;
    rd.error_path = source_part_path(source, source.current);
  } else {
    rd.end = ReaderEnd::fatal;
  }
}

// The data end at end (the end of the stream, or the element a fatal condition stopped at):
// the tables are finished as the programs finish them, and their last rows handed over.
void finish(Reader& rd, bool fatal) {
  const uint64_t end = fatal ? rd.state.records.element_offset : bit_position(rd.state.reader) >> 3;
  rd.data_end = end;
  probe_rows_finish(rd.rows, rd.state, end, fatal);
  if (rd.model != nullptr) {
    rd.info.fatal = fatal;
    if (fatal) std::memcpy(rd.info.message, rd.message, sizeof rd.info.message);
    check_end(*rd.model, end);
  }
  // The files stay open until the reader is destroyed, for reader_place.
  reader_hand_over_rest(rd);
  rd.finished = true;
  if (fatal) {
    end_in_message(rd);
  } else {
    rd.end = ReaderEnd::done;
  }
  if (rd.out_of_memory) rd.end = ReaderEnd::no_memory;
}

// The files with their errno, before the decoders' own words; false when one cannot be read.
bool check_files(Reader& rd) {
  for (int i = 0; i < rd.path_count; ++i) {
    const int fd = ::open(rd.paths[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      set_io_error(rd, rd.paths[i], errno, "Unable to open file");
      return false;
    }
    struct stat info;
    const bool directory = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
    ::close(fd);
    if (directory) {
      set_io_error(rd, rd.paths[i], EISDIR, "Unable to read from file");
      return false;
    }
  }
  return true;
}

// The tables whose rows the walk writes as it goes (probe/rows.h).
constexpr uint32_t kRowTables = 1u << static_cast<unsigned>(ReaderTable::packs) |
                                1u << static_cast<unsigned>(ReaderTable::packets) |
                                1u << static_cast<unsigned>(ReaderTable::units) |
                                1u << static_cast<unsigned>(ReaderTable::navs);

bool end_early(Reader& rd, ReaderEnd end) {
  close_input(rd.state.reader);
  if (end != ReaderEnd::reading) rd.end = end;
  rd.finished = true;
  return false;
}

}  // namespace

Reader* reader_create(const ReaderOptions& options) {
  const int count = options.part_count > 0 ? 1 : (options.path_count > 0 ? options.path_count : 1);
  if (count > kReaderMaxFiles || options.part_count > kSourceMaxParts) return nullptr;
  // Default-initialised: every field has its initialiser, and the buffers (the 1 MiB input
  // block, the writers') are left as they come, each written before it is read.
  auto* rd = new (std::nothrow) Reader;
  if (rd == nullptr) return nullptr;
  rd->options = options;
  rd->path_count = count;
  for (int i = 0; i < count; ++i) {
    rd->paths[i] = options.part_count > 0    ? options.parts[0].path
                   : options.path_count > 0 ? options.paths[i]
                                            : options.path;
  }
  if (rd->options.batch_rows == 0) rd->options.batch_rows = 1;
  for (int t = 0; t < kReaderTables; ++t) {
    const auto table = static_cast<ReaderTable>(t);
    if (reader_table_of_check(table) && reader_wants(*rd, table)) rd->options.check = true;
  }
  return rd;
}

void reader_destroy(Reader* rd) {
  if (rd == nullptr) return;
  navs_finish(rd->rows.navs, 0);  // its rows, if any, go to outputs dropped below
  rd->rows.navs = nullptr;
  if (rd->rows.units != nullptr) units_destroy(rd->rows.units);
  check_destroy(rd->model);
  close_input(rd->state.reader);
  reader_free_outputs(*rd);
  delete rd;
}

bool reader_open(Reader& rd) {
  if (rd.opened) return true;
  if (rd.finished || rd.end != ReaderEnd::reading) return false;
  if (rd.options.errno_messages && !check_files(rd)) return end_early(rd, ReaderEnd::reading);
  AnalysisState& state = rd.state;
  // Until the layers are started (reader_start), the observer feeds the rows alone: nothing
  // is asked of it before the first pack.
  rd.observer = observer_for(rd, true, false);
  state.verbose_level = 0;
  state.observer = &rd.observer;
  state.out.on_fatal = on_fatal;
  state.out.fatal_context = &rd;
  if (!guarded(rd, open_step)) {
    end_in_message(rd);
    return end_early(rd, ReaderEnd::reading);
  }
  rd.opened = true;
  return true;
}

ReaderStream reader_stream(const Reader& rd) {
  return ReaderStream{rd.state.is_mpeg2, rd.state.is_vob};
}

bool reader_start(Reader& rd) {
  if (rd.started || !reader_open(rd)) return false;
  AnalysisState& state = rd.state;
  bool ok = true;
  if (reader_wants(rd, ReaderTable::packs)) {
    reader_start_output(rd, ReaderTable::packs);
    rd.rows.packs = &reader_writer(rd, ReaderTable::packs);
  }
  if (reader_wants(rd, ReaderTable::packets)) {
    reader_start_output(rd, ReaderTable::packets);
    rd.rows.packets = &reader_writer(rd, ReaderTable::packets);
  }
  if (reader_wants(rd, ReaderTable::units)) {
    reader_start_output(rd, ReaderTable::units);
    rd.rows.units = units_create(UnitsCallbacks{&rd, on_probe_unit, nullptr});
    ok = ok && rd.rows.units != nullptr;
    if (rd.rows.units != nullptr) units_set_scan_path(*rd.rows.units, state.scan_path);
  }
  if (reader_wants(rd, ReaderTable::navs)) {
    reader_start_output(rd, ReaderTable::navs);
    rd.rows.navs = navs_start(read_stream_at, &rd, state.is_vob, state.scan_path,
                              reader_writer(rd, ReaderTable::navs));
    ok = ok && rd.rows.navs != nullptr;
  }
  if (reader_wants(rd, ReaderTable::violations)) reader_start_output(rd, ReaderTable::violations);
  if (reader_wants(rd, ReaderTable::check_units)) {
    reader_start_output(rd, ReaderTable::check_units);
  }
  if (ok && rd.options.check) {
    rd.info.paths = rd.paths;
    rd.info.path_count = rd.options.part_count > 0 ? 0 : rd.path_count;
    rd.info.head_only = rd.options.summary_head_only;
    rd.info.is_mpeg2 = state.is_mpeg2;
    rd.info.dvd = state.is_vob && state.is_mpeg2;
    CheckConfig cfg = check_config_of(state);
    cfg.listed = rd.options.listed;
    cfg.ignored = rd.options.ignored;
    cfg.sinks.context = &rd;
    cfg.sinks.violation =
        reader_wants(rd, ReaderTable::violations) || rd.options.violation != nullptr ? on_violation
                                                                                      : nullptr;
    cfg.sinks.unit_row = reader_wants(rd, ReaderTable::check_units) ? on_check_unit_row : nullptr;
    if (rd.info.dvd) cfg.sinks.read_at = read_stream_at;
    if (rd.info.dvd && rd.options.nav_row != nullptr) cfg.sinks.nav_row = on_nav_row;
    rd.model = check_create(cfg);
    ok = rd.model != nullptr;
  }
  if (!ok || rd.out_of_memory) return end_early(rd, ReaderEnd::no_memory);
  rd.observer = observer_for(rd, (rd.options.tables & kRowTables) != 0, rd.model != nullptr);
  rd.started = true;
  return true;
}

ReaderBatch* reader_next(Reader& rd) {
  for (;;) {
    if (ReaderBatch* b = reader_pop_ready(rd)) return b;
    if (!rd.started || rd.finished) return nullptr;
    if (!guarded(rd, walk_until_ready)) {
      finish(rd, true);
    } else if (rd.walk_ended || rd.out_of_memory) {
      finish(rd, false);
    }
  }
}

void reader_walk(Reader& rd) {
  while (ReaderBatch* b = reader_next(rd)) reader_free_batch(b);
}

ReaderEnd reader_end(const Reader& rd) { return rd.end; }
uint64_t reader_data_end(const Reader& rd) { return rd.data_end; }
const char* reader_message(const Reader& rd) { return rd.message; }
int reader_errno(const Reader& rd) { return rd.error; }
const char* reader_error_path(const Reader& rd) { return rd.error_path; }

ReaderPlace reader_place(const Reader& rd, uint64_t stream_offset) {
  int part = 0;
  uint64_t offset = 0;
  if (!source_locate(rd.state.reader.source, stream_offset, &part, &offset)) return ReaderPlace{};
  return ReaderPlace{source_part_path(rd.state.reader.source, part), offset, part};
}
