// pssift-probe on a DVD-Video disc (a folder or an image): the cells table, each cell playback
// entry of every PGC with its numbers as the IFO writes them and as the VOBS's NAV packs give
// them; or a stream's tables (packs, packets, units, navs) over every VOBS in the disc's order,
// each row led by its title set, domain and file. The disc is found, its IFOs decoded and each
// VOBS walked by the disc's own parts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disc/disc.h"
#include "disc/run_read.h"
#include "probe/probe.h"
#include "reader/reader.h"
#include "table/output_file.h"

namespace {

DiscFiles g_files;  // large: not on the stack
DiscVobs g_vobs;
// Indexed by title set number, with 0 for the set that has only a menu domain; the loops stop
// below 100 to stay inside these arrays. g_decoded[vts] is true once that set's IFO or BUP has
// been decoded.
Ifo g_ifo[100];
bool g_decoded[100];
// Holds the NAV measurements of the VOBS last walked by measure_vobs; domain_rows reads them right
// after that walk.
VobsGather g_gather;

// Exits with the usage status, which the help gives for a disc file that cannot be read.
[[noreturn]] void unreadable(const char* path) {
  std::fprintf(stderr, "pssift-probe: ");
  std::fprintf(stderr, kDiscUnreadableMessage, path);
  std::fprintf(stderr, "\n");
  std::exit(kProbeUsage);
}

// The IFO (or its BUP) of a set decoded, when one of them is right.
void read_set(int vts) {
  bool from_bup = false;
  bool failed = false;
  char path[kDiscPathMax];
  g_decoded[vts] =
      disc_read_set(g_files, vts, g_ifo[vts], DiscRowSink{}, &from_bup, &failed, path, sizeof path);
  if (failed) unreadable(path);
}

// A VOBS of the cells' walk ended in a fatal condition (its message told): the run's status is 1.
bool g_cells_fatal = false;

// Walks a VOBS for its NAV packs; false when the domain has no VOBS read. A VOBS that is no
// stream or ends in a fatal condition says so on standard error, as the tables' walk does; its
// cells are measured up to there.
bool measure_vobs(int vts, DiscDomain domain) {
  const DiscVobsStatus status = disc_vobs(g_files, vts, domain, g_vobs);
  // No VOBS to read: nothing is measured, and the domain's cells are written without the measured
  // columns.
  if (status == DiscVobsStatus::kAbsent || status == DiscVobsStatus::kGap) return false;
  // Any status other than these and kParts ends the run, naming the set's VOB file of this domain.
  if (status != DiscVobsStatus::kParts) {
    const DiscSet& set = disc_set(g_files, vts);
    unreadable(set.file[domain == DiscDomain::kTitle ? kDiscSlotTitleVob : kDiscSlotMenuVob].name);
  }
  // The gather starts over for each VOBS, so a measurement covers one domain only.
  vobs_gather_start(g_gather);
  // An empty VOBS still counts as walked: the gather is ended at 0, the run's status becomes 1,
  // and its cells get whatever vobs_cell reports for an empty measurement.
  if (g_vobs.bytes == 0) {
    std::fprintf(stderr, "pssift-probe: No pack start code found in file %s.\n", g_vobs.part[0].path);
    g_cells_fatal = true;
    vobs_end(g_gather, 0, 0);
    return true;
  }
  static Observer also;
  static ReaderOptions reading;
  // Reset on each call, then set up by disc_gather_reading from this VOBS's parts and the gather.
  reading = ReaderOptions{};
  disc_gather_reading(g_vobs, g_gather, also, reading);
  Reader* reader = reader_create(reading);
  if (reader == nullptr) {
    std::fprintf(stderr, "pssift-probe: out of memory\n");
    std::exit(kProbeUsage);
  }
  // A failed open does not exit here: the walk is skipped, and reader_end tells below why it
  // stopped.
  const bool opened = reader_open(*reader);
  if (opened && !reader_start(*reader)) {
    std::fprintf(stderr, "pssift-probe: out of memory\n");
    std::exit(kProbeUsage);
  }
  if (opened) reader_walk(*reader);
  const ReaderEnd end = reader_end(*reader);
  if (end == ReaderEnd::io_error) {
    std::fprintf(stderr, "pssift-probe: %s\n", reader_message(*reader));
    std::exit(kProbeUsage);
  }
  if (end == ReaderEnd::no_memory) {
    std::fprintf(stderr, "pssift-probe: out of memory\n");
    std::exit(kProbeUsage);
  }
  // The remaining non-done ends are fatal conditions of the stream: the message is printed and the
  // status set, but the cells are still measured up to where the data stopped.
  if (end != ReaderEnd::done) {
    std::fprintf(stderr, "pssift-probe: %s\n", reader_message(*reader));
    g_cells_fatal = true;
  }
  // The gather ends at the reader's data end, or at 0 when the stream never opened, against the
  // VOBS's total bytes.
  vobs_end(g_gather, opened ? reader_data_end(*reader) : 0, g_vobs.bytes);
  reader_destroy(reader);
  return true;
}

void put_seconds_or_empty(TableWriter& w, bool present, int64_t ticks) {
  if (present) {
    // Ticks count at 90 kHz, so 135000 ticks are written as 1.5 seconds.
    table_seconds(w, ticks, 90000);
  } else {
    table_absent(w);
  }
}

// The rows of one PGC's cells.
void pgc_rows(TableWriter& w, int vts, DiscDomain domain, uint32_t lu, uint32_t pgc_number,
              const IfoPgc& pgc, const IfoCadt& cadt, const VobsMeasure* m, const VobsLayout* l) {
  // The cell's place in its PGC, counted from 1.
  uint32_t number = 0;
  for (const IfoCell& c : pgc.cell) {
    ++number;
    table_unsigned(w, static_cast<uint64_t>(vts));
    table_text(w, domain == DiscDomain::kMenu ? "menu" : "title");
    // The language unit is written only in the menu domain; title rows leave it empty.
    table_optional(w, domain == DiscDomain::kMenu, lu);
    table_unsigned(w, pgc_number);
    table_unsigned(w, number);
    table_unsigned(w, c.vob_id);
    table_unsigned(w, c.cell_id);
    table_hex32(w, c.category);
    table_unsigned(w, c.first);
    table_unsigned(w, c.last_vobu);
    table_unsigned(w, c.last);
    char time[16];
    // The time bytes are printed in hex so their BCD digits read as written (0x59 shows as 59).
    // The frame byte keeps only its low six bits, and the rate follows the slash.
    std::snprintf(time, sizeof time, "%02X:%02X:%02X:%02X/%u", c.time.hh, c.time.mm, c.time.ss,
                  static_cast<unsigned>(c.time.ff & 0x3F), static_cast<unsigned>(c.time.rate));
    table_text(w, time);
    const IfoAdtEntry* adt = nullptr;
    // Takes the first cell address entry with the same VOB id and cell id; with none, both address
    // columns stay empty.
    if (cadt.table.read) {
      for (const IfoAdtEntry& e : cadt.entries) {
        if (e.vob_id == c.vob_id && e.cell_id == c.cell_id) {
          adt = &e;
          break;
        }
      }
    }
    table_optional(w, adt != nullptr, adt != nullptr ? adt->first : 0);
    table_optional(w, adt != nullptr, adt != nullptr ? adt->last : 0);
    VobsCell cell;
    // vobs_cell takes a 16-bit VOB id and an 8-bit cell id; larger ids, or an unmeasured domain,
    // leave cell as constructed.
    if (m != nullptr && c.vob_id <= 0xFFFF && c.cell_id <= 0xFF) {
      cell = vobs_cell(*m, *l, static_cast<uint16_t>(c.vob_id), static_cast<uint8_t>(c.cell_id));
    }
    table_optional(w, cell.measured, cell.vobus);
    table_optional(w, cell.measured, cell.first);
    table_optional(w, cell.measured, cell.last_vobu);
    table_optional(w, cell.measured, cell.last);
    // The IFO's duration is its frame count times the ticks per frame.
    put_seconds_or_empty(w, c.time.valid, c.time.frames * c.time.frame_ticks);
    put_seconds_or_empty(w, cell.measured, cell.duration);
    table_end_row(w);
  }
}

void domain_rows(TableWriter& w, int vts, DiscDomain domain) {
  // The VOBS is walked before the decoded check, so its messages and fatal status count even when
  // the set's IFO gave nothing.
  const bool measured = measure_vobs(vts, domain);
  if (!g_decoded[vts]) return;
  static VobsLayout layout;
  // The layout is rebuilt from each measurement and is used only when the walk happened.
  if (measured) vobs_layout(g_gather.measure, layout);
  const VobsMeasure* m = measured ? &g_gather.measure : nullptr;
  const VobsLayout* l = measured ? &layout : nullptr;
  const Ifo& ifo = g_ifo[vts];
  if (domain == DiscDomain::kMenu) {
    if (!ifo.menu_pgci_ut.table.read) return;
    uint32_t lu = 0;
    // Language units are counted from 1, and PGCs from 1 within each unit.
    for (const IfoLanguageUnit& u : ifo.menu_pgci_ut.units) {
      ++lu;
      uint32_t p = 0;
      for (const IfoPgc& pgc : u.pgcit.pgcs) pgc_rows(w, vts, domain, lu, ++p, pgc, ifo.menu_c_adt, m, l);
    }
    return;
  }
  if (!ifo.pgcit.table.read) return;
  uint32_t p = 0;
  // Title rows pass 0 as the language unit; it is written empty anyway.
  for (const IfoPgc& pgc : ifo.pgcit.pgcs) pgc_rows(w, vts, domain, 0, ++p, pgc, ifo.title_c_adt, m, l);
}


// One writer and file per table shown, at the index of its place in --show.
struct DiscOutputs {
  TableWriter writer[kProbeTableKinds];
  OutputFile file[kProbeTableKinds];
  const char* name[kProbeTableKinds] = {};
  int count = 0;
};

DiscOutputs g_outputs;  // the writers' buffers, not on the stack

void discard_outputs(DiscOutputs& out) {
  for (int t = 0; t < out.count; ++t) output_discard(out.file[t]);
}

[[noreturn]] void fail_output(DiscOutputs& out, int t, int error) {
  std::fprintf(stderr, "pssift-probe: cannot write %s: %s\n", out.name[t], std::strerror(error));
  discard_outputs(out);
  std::exit(kProbeUsage);
}

void open_outputs(const ProbeOptions& options, DiscOutputs& out) {
  out.count = options.table_count;
  for (int t = 0; t < out.count; ++t) {
    // Without -o every writer goes to fd 1; the parse allows that only for a single table.
    out.name[t] = options.output_count > 0 ? options.outputs[t] : "standard output";
    out.writer[t].fd = 1;
    if (options.output_count == 0) continue;
    const int error = output_open(out.file[t], out.name[t]);
    if (error != 0) fail_output(out, t, error);
    out.writer[t].fd = out.file[t].fd;
    // Only outputs written through a temporary file are compared: two of them committed to one
    // target would keep only the later table.
    for (int u = 0; u < t; ++u) {
      if (out.file[t].temp[0] != '\0' && out.file[u].temp[0] != '\0' &&
          std::strcmp(out.file[t].target, out.file[u].target) == 0) {
        std::fprintf(stderr, "pssift-probe: -o names one file for two tables: %s\n", out.name[t]);
        discard_outputs(out);
        std::exit(kProbeUsage);
      }
    }
  }
}

// Every writer is flushed before any file is committed, so a failed flush leaves no file in place.
void close_outputs(DiscOutputs& out) {
  for (int t = 0; t < out.count; ++t) {
    if (!table_flush(out.writer[t])) fail_output(out, t, out.writer[t].error);
  }
  for (int t = 0; t < out.count; ++t) {
    const int error = output_commit(out.file[t]);
    if (error != 0) fail_output(out, t, error);
  }
}

const char* domain_name(DiscDomain domain) { return domain == DiscDomain::kMenu ? "menu" : "title"; }

// The VOBS being walked, for the rows' leading fields.
struct DiscLead {
  int vts = 0;
  DiscDomain domain = DiscDomain::kMenu;
  // Set for the length of one walk and null between walks.
  Reader* reader = nullptr;
};

DiscLead g_lead;

// Leads each stream row with vts, domain and the disc file holding the row's offset. The offset is
// mapped to a reader part, then to a disc file; the file column is empty when no part holds it.
void write_lead(void* context, TableWriter& w, uint64_t offset) {
  const auto& lead = *static_cast<const DiscLead*>(context);
  table_unsigned(w, static_cast<uint64_t>(lead.vts));
  table_text(w, domain_name(lead.domain));
  const ReaderPlace place = reader_place(*lead.reader, offset);
  uint64_t in_file = 0;
  const char* name = place.path != nullptr
                         ? disc_vobs_file_at(g_files, g_vobs, place.part, place.offset, &in_file)
                         : nullptr;
  if (name != nullptr) {
    table_text(w, name);
  } else {
    table_absent(w);
  }
}

// Cells never reach here; like packets, they map to the default.
ReaderTable reader_table_of(ProbeTable table) {
  switch (table) {
    case ProbeTable::packs: return ReaderTable::packs;
    case ProbeTable::units: return ReaderTable::units;
    case ProbeTable::navs: return ReaderTable::navs;
    case ProbeTable::packets:
    case ProbeTable::cells: break;
  }
  return ReaderTable::packets;
}

// One VOBS through the reader, its rows into the writers; 1 when it could not be read as a
// stream or ended in a fatal condition (its message on standard error), else 0.
int walk_tables(const ProbeOptions& options, DiscOutputs& out, int vts, DiscDomain domain) {
  const DiscVobsStatus status = disc_vobs(g_files, vts, domain, g_vobs);
  // A domain without a VOBS adds no rows and no error.
  if (status == DiscVobsStatus::kAbsent || status == DiscVobsStatus::kGap) return 0;
  if (status != DiscVobsStatus::kParts) {
    const DiscSet& set = disc_set(g_files, vts);
    discard_outputs(out);
    unreadable(set.file[domain == DiscDomain::kTitle ? kDiscSlotTitleVob : kDiscSlotMenuVob].name);
  }
  // An empty VOBS counts as a failure, but the other VOBS are still walked.
  if (g_vobs.bytes == 0) {
    std::fprintf(stderr, "pssift-probe: No pack start code found in file %s.\n", g_vobs.part[0].path);
    return 1;
  }
  DiscLead& lead = g_lead;
  // Fresh options for each VOBS. Each table's bit and writer are set so that the reader writes
  // table t's rows into out.writer[t].
  ReaderOptions reading;
  reading.parts = g_vobs.part;
  reading.part_count = g_vobs.count;
  reading.errno_messages = false;
  for (int t = 0; t < options.table_count; ++t) {
    const ReaderTable table = reader_table_of(options.tables[t]);
    reading.tables |= 1u << static_cast<unsigned>(table);
    reading.writers[static_cast<int>(table)] = &out.writer[t];
  }
  Reader* reader = reader_create(reading);
  // Out of memory is reported under the first output's name.
  if (reader == nullptr) fail_output(out, 0, ENOMEM);
  // Set before the walk, because write_lead reads the set, domain and reader from it for each row.
  lead.vts = vts;
  lead.domain = domain;
  lead.reader = reader;
  int result = 0;
  // A failed open is not fatal here; reader_end says why below.
  if (reader_open(*reader)) {
    if (!reader_start(*reader)) fail_output(out, 0, ENOMEM);
    reader_walk(*reader);
  }
  const ReaderEnd end = reader_end(*reader);
  if (end == ReaderEnd::no_memory) fail_output(out, 0, ENOMEM);
  if (end == ReaderEnd::io_error) {
    std::fprintf(stderr, "pssift-probe: %s\n", reader_message(*reader));
    discard_outputs(out);
    std::exit(kProbeUsage);
  }
  if (end != ReaderEnd::done) {
    std::fprintf(stderr, "pssift-probe: %s\n", reader_message(*reader));
    result = 1;
  }
  reader_destroy(reader);
  lead.reader = nullptr;
  return result;
}

// The headers are written once, so each table runs across every VOBS of the disc.
int run_tables(const ProbeOptions& options, int n_sets) {
  DiscOutputs& out = g_outputs;
  open_outputs(options, out);
  for (int t = 0; t < options.table_count; ++t) {
    const TableSchema schema = disc_table_schema(probe_table_id(options.tables[t]));
    // The table's own columns sit above the leading ones: own column c becomes bit c +
    // kDiscLeadColumns, and leading column l stays bit l.
    const uint64_t keep = options.keep[t] << kDiscLeadColumns | options.lead_keep[t];
    table_start(out.writer[t], out.writer[t].fd, options.format, schema, keep);
    out.writer[t].lead = write_lead;
    out.writer[t].lead_context = &g_lead;
  }
  int status = 0;
  // Set 0 has only a menu domain; title sets 1 to n_sets follow, capped at 99 by the arrays.
  for (int vts = 0; vts <= n_sets && vts < 100; ++vts) {
    for (const DiscDomain domain : {DiscDomain::kMenu, DiscDomain::kTitle}) {
      if (vts == 0 && domain == DiscDomain::kTitle) continue;
      // One failed VOBS sets status 1, but the walk goes on to the rest.
      if (walk_tables(options, out, vts, domain) != 0) status = 1;
    }
  }
  close_outputs(out);
  return status;
}

int run_cells(const ProbeOptions& options, int n_sets) {
  DiscOutputs& out = g_outputs;
  open_outputs(options, out);
  TableWriter& writer = out.writer[0];
  // Only writer 0 is used, because cells is shown alone.
  table_start(writer, writer.fd, options.format, table_schema(TableId::cells), options.keep[0]);
  for (int vts = 0; vts <= n_sets && vts < 100; ++vts) {
    domain_rows(writer, vts, DiscDomain::kMenu);
    if (vts > 0) domain_rows(writer, vts, DiscDomain::kTitle);
  }
  close_outputs(out);
  // Any VOBS that was empty or stopped in a fatal condition makes the run's status kProbeBadInput.
  return g_cells_fatal ? kProbeBadInput : 0;
}

}  // namespace

int run_probe_disc(const ProbeOptions& options) {
  // -1 means this is not a disc run; main then reads the FILEs as a stream.
  if (options.path_count != 1) return -1;
  const char* path = options.paths[0];
  const DiscFound found = disc_find(path, g_files);
  // A path that is no disc, or that cannot be looked at as one, falls through to the stream run.
  if (found == DiscFound::kNotDisc || found == DiscFound::kUnreadable) return -1;
  if (found == DiscFound::kNoDisc) {
    std::fprintf(stderr, "pssift-probe: ");
    std::fprintf(stderr, kDiscNoDiscMessage, path);
    std::fprintf(stderr, "\n");
    return kProbeUsage;
  }
  bool cells = false;
  for (int t = 0; t < options.table_count; ++t) cells = cells || options.tables[t] == ProbeTable::cells;
  if (cells && options.table_count > 1) {
    std::fprintf(stderr,
                 "pssift-probe: --show cells is written alone (pssift-probe --help shows the "
                 "usage)\n");
    return kProbeUsage;
  }
  // Set 0 is read first; when decoded, its count of title sets goes to disc_title_sets.
  read_set(0);
  const int n_sets =
      disc_title_sets(g_files, g_decoded[0], g_decoded[0] ? g_ifo[0].mat.title_sets : 0);
  // The stream tables need no title-set IFOs; only cells decodes sets 1 to n_sets.
  if (!cells) return run_tables(options, n_sets);
  for (int n = 1; n <= n_sets && n < 100; ++n) read_set(n);
  return run_cells(options, n_sets);
}
