// The disc's report and its CSV.
#include "disc/run_report.h"

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>

#include "check/program.h"
#include "table/output_file.h"

namespace {

// kNone gives an empty field.
const char* domain_text(DiscDomain d) {
  return d == DiscDomain::kMenu ? "menu" : (d == DiscDomain::kTitle ? "title" : "");
}

void print_row_fields(std::FILE* out, const DiscKeptRow& k) {
  std::fprintf(out, "%d,%s,%s,%s,%s,%s,%s,%s,%s", k.vts, domain_text(k.domain), k.file, k.offset,
               k.sector, k.entry, k.stream, k.time, k.amount);
}

}  // namespace

// The whole CSV is built in memory first, so a failed write discards the output file instead of
// leaving part of it.
int disc_write_csv(const char* path, const std::vector<DiscKeptRow>& rows) {
  static OutputFile f;
  const int error = output_open(f, path);
  if (error != 0) return error;
  std::string text = "rule,vts,domain,file,offset,sector,entry,stream,time,amount\n";
  char line[512];
  for (const DiscKeptRow& k : rows) {
    std::snprintf(line, sizeof line, "%s,%d,%s,%s,%s,%s,%s,%s,%s,%s\n", check_rule_name(k.rule),
                  k.vts, domain_text(k.domain), k.file, k.offset, k.sector, k.entry, k.stream,
                  k.time, k.amount);
    text += line;
  }
  size_t done = 0;
  while (done < text.size()) {
    // Retries on EINTR and keeps writing after partial writes. A write of 0 bytes is reported as
    // EIO.
    const ssize_t w = ::write(f.fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int failed = w < 0 ? errno : EIO;
      output_discard(f);
      return failed;
    }
    done += static_cast<size_t>(w);
  }
  // The result of committing the output file is what the caller gets.
  return output_commit(f);
}


int disc_print_report(std::FILE* out, const DiscReportHead& head,
                      const std::vector<DiscVobsReport>& reports, const std::vector<DiscKeptRow>& rows,
                      uint32_t max, bool fatal) {
  std::fprintf(out, "disc       %s\n", head.path);
  std::fprintf(out, "kind       %s\n",
               head.kind == DiscKind::kFolder      ? "DVD-Video folder"
               : head.kind == DiscKind::kImageUdf ? "DVD-Video image (UDF)"
                                                      : "DVD-Video image (ISO 9660)");
  std::fprintf(out, "title sets %d\n", head.title_sets);
  if (head.titles_read) {
    std::fprintf(out, "titles     %d\n", head.titles);
  } else {
    std::fprintf(out, "titles     -\n");
  }
  std::fprintf(out, "\n%-14s %6s %9s %10s %6s %5s %11s\n", "vobs", "files", "sectors", "nav_packs",
               "cells", "pgcs", "violations");
  for (const DiscVobsReport& r : reports) {
    uint64_t count = 0;
    // Every kept row with this VOBS's vts and domain is counted, including ifo- rows. Rows with
    // domain kNone fall under no VOBS line.
    for (const DiscKeptRow& k : rows) count += k.vts == r.vts && k.domain == r.domain ? 1 : 0;
    std::fprintf(out, "%-14s %6d %9" PRIu64 " %10" PRIu64 " %6" PRIu64 " %5" PRIu64 " %11" PRIu64 "\n",
                 r.name, r.files, r.sectors, r.navs, r.cells, r.pgcs, count);
  }
  for (const DiscVobsReport& r : reports) {
    std::fprintf(out, "\n== %s ==\n", r.name);
    std::fputs(r.summary.c_str(), out);
  }

  uint64_t totals[kRuleCount] = {};
  // Totals are indexed by the rule's enum value, and every rule is counted whatever max is.
  for (const DiscKeptRow& k : rows) ++totals[static_cast<size_t>(k.rule)];
  if (!rows.empty()) {
    std::fprintf(out, "\nvts,domain,file,offset,sector,entry,stream,time,amount\n");
    for (const CheckRule rule : kRulesInOrder.rule) {
      const uint64_t total = totals[static_cast<size_t>(rule)];
      if (total == 0) continue;
      uint64_t shown = 0;
      for (const DiscKeptRow& k : rows) {
        // Only each rule's first max rows are listed, in their sorted order. With max 0 none are
        // listed, but the count line still shows the total.
        if (k.rule != rule || shown >= max) continue;
        print_row_fields(out, k);
        std::fprintf(out, "\n");
        ++shown;
      }
      std::fprintf(out, "(%s: %" PRIu64 " in all, %" PRIu64 " listed)\n", check_rule_name(rule),
                   total, shown);
    }
  }
  std::fprintf(out, "\n");
  int status = kCheckPass;
  // PASS needs both no rows and no fatal walk. A fatal walk with no rows prints "FAIL: fatal
  // error".
  if (rows.empty() && !fatal) {
    std::fprintf(out, "PASS\n");
  } else {
    status = kCheckFail;
    std::fprintf(out, "FAIL: ");
    bool first = true;
    for (const CheckRule rule : kRulesInOrder.rule) {
      const uint64_t total = totals[static_cast<size_t>(rule)];
      if (total == 0) continue;
      std::fprintf(out, "%s%s %" PRIu64, first ? "" : ", ", check_rule_name(rule), total);
      first = false;
    }
    // The comma goes before "fatal error" only when a rule total came first.
    if (fatal) std::fprintf(out, "%sfatal error", first ? "" : ", ");
    std::fprintf(out, "\n");
  }
  return status;
}
