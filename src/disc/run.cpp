// The disc's run: find the disc, read and judge each IFO and its BUP, walk each VOBS once
// through the reader (the check's rules and the gatherer together), then sort every row (by
// title set; no domain, menu, title; the ifo- rules in their order, then the VOBS's own rows in
// the order the check gives them) and print the report, the listing and the verdict.
#include "disc/run.h"
#include "disc/run_read.h"
#include "disc/run_report.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "check/check.h"
#include "disc/disc.h"
#include "reader/reader.h"
#include "state/analysis_state.h"
#include "table/output_file.h"
#include "units/units.h"

namespace {

struct DiscRun {
  const CheckOptions* options = nullptr;
  std::vector<DiscKeptRow> rows;
  uint64_t seq = 0;
  char sub = 0;  // the letter of rows that come without one
  bool fatal = false;
  // The VOBS being walked.
  int vts = 0;
  DiscDomain domain = DiscDomain::kNone;
  const DiscFiles* files = nullptr;
  const DiscVobs* vobs = nullptr;
  Reader* reader = nullptr;
};

DiscFiles g_files;  // about 660 KB: not on the stack
DiscVobs g_vobs;
Ifo g_ifo[100];     // g_ifo[0] the VMG, g_ifo[n] VTS_nn_0
bool g_decoded[100];
DiscMat g_mat;

bool ignored(const DiscRun& run, CheckRule rule) {
  return (run.options->ignored & rule_bit(rule)) != 0;
}

void keep_row(void* context, const DiscRow& row) {
  auto& run = *static_cast<DiscRun*>(context);
  if (ignored(run, row.rule)) return;
  DiscKeptRow k;
  k.rule = row.rule;
  k.vts = row.vts;
  k.domain = row.domain;
  k.sub = row.sub != 0 ? row.sub : run.sub;
  k.seq = run.seq++;
  std::snprintf(k.file, sizeof k.file, "%s", row.file != nullptr ? row.file : "");
  if (row.has_offset) std::snprintf(k.offset, sizeof k.offset, "%" PRIu64, row.offset);
  if (row.has_sector) std::snprintf(k.sector, sizeof k.sector, "%" PRIu64, row.sector);
  std::snprintf(k.entry, sizeof k.entry, "%s", row.entry != nullptr ? row.entry : "");
  if (row.ticks) {
    check_format_fixed(row.amount, 90, 6, k.amount);  // 90 ticks a millisecond
  } else {
    std::snprintf(k.amount, sizeof k.amount, "%" PRId64, row.amount);
  }
  run.rows.push_back(k);
}

DiscRowSink sink_of(DiscRun& run) { return DiscRowSink{&run, keep_row}; }

// A violation of the check over the VOBS being walked: the file holding its byte and the offset
// in that file, its pack as the sector.
void keep_violation(void* context, const CheckViolation& v) {
  auto& run = *static_cast<DiscRun*>(context);
  if (ignored(run, v.rule)) return;
  DiscKeptRow k;
  k.rule = v.rule;
  k.vts = run.vts;
  k.domain = run.domain;
  k.vobs_row = true;
  k.seq = run.seq++;
  const ReaderPlace place = reader_place(*run.reader, v.offset);
  uint64_t in_file = v.offset;
  const char* name =
      place.path != nullptr
          ? disc_vobs_file_at(*run.files, *run.vobs, place.part, place.offset, &in_file)
          : nullptr;
  std::snprintf(k.file, sizeof k.file, "%s", name != nullptr ? name : "");
  std::snprintf(k.offset, sizeof k.offset, "%" PRIu64, in_file);
  std::snprintf(k.sector, sizeof k.sector, "%" PRIu64, v.pack);
  if (v.has_stream) units_stream_name(v.key, k.stream);
  if (v.has_time) check_format_fixed(v.time.num, v.time.den * 27000000, 6, k.time);
  if (check_rule_whole(v.rule)) {
    std::snprintf(k.amount, sizeof k.amount, "%" PRId64,
                  static_cast<int64_t>(v.amount_num / v.amount_den));
  } else {
    check_format_fixed(v.amount_num, v.amount_den, 6, k.amount);
  }
  run.rows.push_back(k);
}

bool locate(void* context, uint64_t vobs_offset, VobsPlace& out) {
  auto& run = *static_cast<DiscRun*>(context);
  if (run.reader == nullptr) return false;
  const ReaderPlace place = reader_place(*run.reader, vobs_offset);
  if (place.path == nullptr) return false;
  uint64_t in_file = 0;
  const char* name = disc_vobs_file_at(*run.files, *run.vobs, place.part, place.offset, &in_file);
  if (name == nullptr) return false;
  std::snprintf(out.file, sizeof out.file, "%s", name);
  out.offset = in_file;
  return true;
}

[[noreturn]] void unreadable(const char* path) {
  std::fprintf(stderr, "pssift-check: ");
  std::fprintf(stderr, kDiscUnreadableMessage, path);
  std::fprintf(stderr, "\n");
  std::exit(kCheckTrouble);
}

// Reads, identifies and decodes the IFO (or BUP) of a set; fills its MAT numbers. A file that
// cannot be read ends the run.
void read_set(DiscRun& run, int vts) {
  bool from_bup = false;
  bool failed = false;
  char path[kDiscPathMax];
  Ifo& ifo = g_ifo[vts];
  g_decoded[vts] = disc_read_set(g_files, vts, ifo, sink_of(run), &from_bup, &failed, path,
                                 sizeof path);
  if (failed) unreadable(path);
  if (!g_decoded[vts]) return;
  DiscSetMat& m = vts == 0 ? g_mat.vmg : g_mat.vts[vts];
  m.read = true;
  m.from_bup = from_bup;
  m.last_sector = ifo.mat.last_sector;
  m.menu_start = ifo.mat.menu_vobs;
  m.title_start = ifo.mat.title_vobs;
}

uint64_t pgcs_of(int vts, DiscDomain domain) {
  if (!g_decoded[vts]) return 0;
  const Ifo& ifo = g_ifo[vts];
  uint64_t n = 0;
  if (domain == DiscDomain::kTitle) return ifo.pgcit.table.read ? ifo.pgcit.pgcs.size() : 0;
  if (!ifo.menu_pgci_ut.table.read) return 0;
  for (const IfoLanguageUnit& u : ifo.menu_pgci_ut.units) n += u.pgcit.pgcs.size();
  return n;
}

IfoStreamCoding coding_of(uint8_t code) {
  switch (code) {
    case kVobsAc3: return IfoStreamCoding::ac3;
    case kVobsDts: return IfoStreamCoding::dts;
    case kVobsLpcm: return IfoStreamCoding::lpcm;
    default: return IfoStreamCoding::mpeg;
  }
}

// Walks one VOBS: the check's rows, the gatherer's measure, ifo-nav-lbn; its report kept.
// The rules that hold a domain's tables against its VOBS.
void judge_domain(DiscRun& run, const Ifo& ifo, DiscDomain domain, const VobsMeasure& m) {
  static VobsDomainIfo d;
  const IfoDomain which = domain == DiscDomain::kMenu ? IfoDomain::menu : IfoDomain::title;
  disc_domain_ifo(ifo, which, d);
  VobsLayout layout;
  vobs_layout(m, layout);
  const DiscRowSink sink = sink_of(run);
  vobs_rule_admap(m, d, sink);
  vobs_rule_cell_adt(m, layout, d, sink);
  vobs_rule_cell_addr(m, layout, d, sink);
  vobs_rule_cell_time(m, layout, d, sink);
  vobs_rule_pgc_time(m, layout, d, sink);
  if (domain == DiscDomain::kTitle) vobs_rule_tmap(m, layout, d, sink);
  // ifo-attr: (a)-(e) and (g) here; (f), control by control, with the IFO's rules.
  const bool pgcs_read = d.pgcs_read;
  d.pgcs_read = false;
  const VobsLocate where{&run, locate};
  vobs_rule_attr(m, d, where, sink);
  d.pgcs_read = pgcs_read;
}

// What the walk of a VOBS measured: its row of the vobs table, ifo-nav-lbn, the domain's tables
// held against it, the audio streams present.
void finish_vobs(DiscRun& run, int vts, DiscDomain domain, DiscVobsReport& rep, const VobsMeasure& m,
                 IfoAudioPresent* present) {
  rep.navs = m.navs.size();
  VobsLayout layout;
  vobs_layout(m, layout);
  rep.cells = layout.runs.size();
  rep.pgcs = pgcs_of(vts, domain);
  const VobsLocate where{&run, locate};
  vobs_rule_nav_lbn(m, vts, domain == DiscDomain::kMenu ? VobsDomain::menu : VobsDomain::title,
                    where, sink_of(run));
  // The domain's tables against it, unless a menu VOBS that its MAT says is not there.
  if (g_decoded[vts] && (domain == DiscDomain::kTitle || g_ifo[vts].mat.menu_vobs != 0)) {
    judge_domain(run, g_ifo[vts], domain, m);
  }
  for (int n = 0; n < 8; ++n) {
    present->coding[n] = m.streams.audio[n] ? coding_of(m.streams.audio_coding[n])
                                            : IfoStreamCoding::absent;
  }
}

void walk_vobs(DiscRun& run, int vts, DiscDomain domain, std::vector<DiscVobsReport>& reports,
               IfoAudioPresent* present, bool* walked) {
  *walked = false;
  const DiscVobsStatus status = disc_vobs(g_files, vts, domain, g_vobs);
  if (status == DiscVobsStatus::kAbsent || status == DiscVobsStatus::kGap) return;
  if (status != DiscVobsStatus::kParts) {
    const DiscSet& set = disc_set(g_files, vts);
    unreadable(set.file[domain == DiscDomain::kTitle ? kDiscSlotTitleVob : kDiscSlotMenuVob].name);
  }
  DiscVobsReport rep;
  rep.vts = vts;
  rep.domain = domain;
  if (vts == 0) {
    std::snprintf(rep.name, sizeof rep.name, "VMGM");
  } else {
    std::snprintf(rep.name, sizeof rep.name, "VTS %d %s", vts,
                  domain == DiscDomain::kMenu ? "menu" : "title");
  }
  rep.files = g_vobs.files;
  rep.sectors = disc_sectors(g_vobs.bytes);

  static VobsGather gather;
  vobs_gather_start(gather);
  if (g_vobs.bytes == 0) {
    // Read as an empty stream: no pack, the fatal condition of a file without a pack start code.
    run.fatal = true;
    char line[kDiscPathMax + 64];
    std::snprintf(line, sizeof line, "fatal      \"No pack start code found in file %s.\"\n",
                  g_vobs.part[0].path);
    rep.summary = line;
    vobs_end(gather, 0, 0);
    finish_vobs(run, vts, domain, rep, gather.measure, present);
    *walked = true;
    reports.push_back(std::move(rep));
    return;
  }
  Observer also;
  ReaderOptions reading;
  disc_gather_reading(g_vobs, gather, also, reading);
  reading.listed = run.options->max;
  reading.ignored = run.options->ignored;
  reading.violation = keep_violation;
  reading.violation_context = &run;
  Reader* reader = reader_create(reading);
  if (reader == nullptr) {
    std::fprintf(stderr, "pssift-check: out of memory\n");
    std::exit(kCheckTrouble);
  }
  run.vts = vts;
  run.domain = domain;
  run.files = &g_files;
  run.vobs = &g_vobs;
  run.reader = reader;
  const bool opened = reader_open(*reader);
  if (opened && !reader_start(*reader)) {
    std::fprintf(stderr, "pssift-check: out of memory\n");
    std::exit(kCheckTrouble);
  }
  if (opened) reader_walk(*reader);
  const ReaderEnd end = reader_end(*reader);
  if (end == ReaderEnd::io_error) {
    std::fprintf(stderr, "pssift-check: %s\n", reader_message(*reader));
    std::exit(kCheckTrouble);
  }
  if (end == ReaderEnd::no_memory) {
    std::fprintf(stderr, "pssift-check: out of memory\n");
    std::exit(kCheckTrouble);
  }
  if (!opened || end == ReaderEnd::fatal) run.fatal = true;
  vobs_end(gather, opened ? reader_data_end(*reader) : 0, g_vobs.bytes);

  char* text = nullptr;
  size_t length = 0;
  std::FILE* out = open_memstream(&text, &length);
  if (out != nullptr) {
    if (opened) {
      reader_print_summary(*reader, out);  // with its fatal line, if any
    } else {
      std::fprintf(out, "fatal      \"%s\"\n", reader_message(*reader));
    }
    std::fclose(out);
    rep.summary.assign(text, length);
    std::free(text);
  }
  finish_vobs(run, vts, domain, rep, gather.measure, present);
  *walked = true;
  reader_destroy(reader);
  run.reader = nullptr;
  reports.push_back(std::move(rep));
}

}  // namespace

int run_disc_check(const CheckOptions& options) {
  const char* path = options.paths[0];
  const DiscFound found = disc_find(path, g_files);
  if (found == DiscFound::kNotDisc || found == DiscFound::kUnreadable) return -1;
  if (found == DiscFound::kNoDisc) {
    std::fprintf(stderr, "pssift-check: ");
    std::fprintf(stderr, kDiscNoDiscMessage, path);
    std::fprintf(stderr, "\n");
    return kCheckTrouble;
  }
  if (options.units != nullptr) {
    std::fprintf(stderr,
                 "pssift-check: --units is not taken with a disc (pssift-check --help shows the "
                 "usage)\n");
    return kCheckTrouble;
  }
  static DiscRun run;
  run.options = &options;
  const DiscRowSink sink = sink_of(run);

  // The VMG, then N and the title sets.
  read_set(run, 0);
  g_mat.title_sets = disc_title_sets(g_files, g_decoded[0], g_decoded[0] ? g_ifo[0].mat.title_sets : 0);
  const int n_sets = g_mat.title_sets;
  if (g_decoded[0] && g_ifo[0].tt_srpt.table.read) {
    g_mat.tt_srpt_read = true;
    const auto& titles = g_ifo[0].tt_srpt.titles;
    g_mat.titles = static_cast<int32_t>(std::min<size_t>(titles.size(), 99));
    for (int t = 0; t < g_mat.titles; ++t) {
      const IfoTitle& title = titles[static_cast<size_t>(t)];
      g_mat.title[t].vtsn = title.vtsn;
      g_mat.title[t].start_sector = title.start;
      g_mat.title[t].offset = title.at + kIfoTitleStart;
    }
  }
  for (int n = 1; n <= n_sets; ++n) read_set(run, n);

  // The rules on files and sizes, set by set.
  for (int vts = 0; vts < 100; ++vts) {
    disc_rule_files(g_files, g_mat, vts, sink);
    const DiscFile* failed = nullptr;
    if (!disc_rule_bup(g_files, g_mat, vts, sink, &failed)) {
      char file_path[kDiscPathMax];
      if (failed == nullptr || !disc_file_path(g_files, *failed, file_path, sizeof file_path)) {
        unreadable(path);
      }
      unreadable(file_path);
    }
    disc_rule_vob_size(g_files, vts, sink);
    disc_rule_set_size(g_files, g_mat, vts, sink);
    disc_rule_image(g_files, g_mat, vts, sink);
  }

  // The rules of the IFOs alone.
  const Ifo* sets[99] = {};
  for (int n = 1; n <= n_sets && n < 100; ++n) sets[n - 1] = g_decoded[n] ? &g_ifo[n] : nullptr;
  if (g_decoded[0]) {
    ifo_judge_title(g_ifo[0], static_cast<uint32_t>(n_sets), sets, sink);
    ifo_judge_atrt(g_ifo[0], static_cast<uint32_t>(n_sets), sets, sink);
  }

  // Each VOBS, in the order of the disc's files.
  std::vector<DiscVobsReport> reports;
  for (int vts = 0; vts <= n_sets && vts < 100; ++vts) {
    for (const DiscDomain domain : {DiscDomain::kMenu, DiscDomain::kTitle}) {
      if (vts == 0 && domain == DiscDomain::kTitle) continue;
      IfoAudioPresent present;
      bool walked = false;
      walk_vobs(run, vts, domain, reports, &present, &walked);
      if (!g_decoded[vts]) continue;
      const Ifo& ifo = g_ifo[vts];
      const IfoDomain d = domain == DiscDomain::kMenu ? IfoDomain::menu : IfoDomain::title;
      const bool start = domain == DiscDomain::kMenu ? ifo.mat.menu_vobs != 0 : true;
      run.sub = 'f';
      ifo_judge_attr_audio(ifo, d, walked && start ? &present : nullptr, sink);
      run.sub = 'h';
      ifo_judge_attr_subpicture(ifo, d, sink);
      run.sub = 0;
    }
    if (g_decoded[vts]) {
      if (vts > 0) ifo_judge_ptt(g_ifo[vts], sink);
      ifo_judge_program_map(g_ifo[vts], sink);
      ifo_judge_time_bcd(g_ifo[vts], sink);
      if (vts > 0) {
        run.sub = 'a';
        ifo_judge_tmap_count(g_ifo[vts], sink);
        run.sub = 0;
      }
    }
  }

  // Sorted: by vts, domain, the ifo- rows by rule, then the VOBS's rows; each in its order.
  std::stable_sort(run.rows.begin(), run.rows.end(), [](const DiscKeptRow& a, const DiscKeptRow& b) {
    if (a.vts != b.vts) return a.vts < b.vts;
    if (a.domain != b.domain) return a.domain < b.domain;
    if (a.vobs_row != b.vobs_row) return !a.vobs_row;
    if (!a.vobs_row && a.rule != b.rule) return check_rule_order(a.rule) < check_rule_order(b.rule);
    // ifo-attr by sub-case ((f) control by control from the tables alone); ifo-tmap's count
    // (a) before the maps.
    if (a.rule == CheckRule::ifo_attr && a.sub != b.sub) return a.sub < b.sub;
    if (a.rule == CheckRule::ifo_tmap && (a.sub == 'a') != (b.sub == 'a')) return a.sub == 'a';
    return a.seq < b.seq;
  });

  if (options.csv != nullptr) {
    const int error = disc_write_csv(options.csv, run.rows);
    if (error != 0) {
      std::fprintf(stderr, "pssift-check: cannot write %s: %s\n", options.csv, std::strerror(error));
      return kCheckTrouble;
    }
  }

  DiscReportHead head;
  head.path = path;
  head.kind = g_files.kind;
  head.title_sets = n_sets;
  head.titles_read = g_mat.tt_srpt_read;
  head.titles = g_mat.titles;
  const int status = disc_print_report(stdout, head, reports, run.rows, options.max, run.fatal);
  std::FILE* out = stdout;
  if (std::fflush(out) != 0) {
    std::fprintf(stderr, "pssift-check: cannot write standard output: %s\n", std::strerror(errno));
    return kCheckTrouble;
  }
  return status;
}
