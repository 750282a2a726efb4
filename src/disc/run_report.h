// The disc's report: the rows kept of every part, the VOBS walked, and how they are printed
// (the report on standard output, the violations CSV).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "disc/files.h"

// A row kept for the report: its texts copied.
struct DiscKeptRow {
  CheckRule rule = CheckRule::ifo_files;
  int32_t vts = 0;
  DiscDomain domain = DiscDomain::kNone;
  bool vobs_row = false;  // a row of the check's own rules, judged over a VOBS
  char sub = 0;           // the sub-case letter, for ifo-attr's order
  uint64_t seq = 0;
  char file[16] = {};
  char offset[24] = {};
  char sector[24] = {};
  char entry[64] = {};
  char stream[32] = {};
  char time[48] = {};
  char amount[64] = {};
};

struct DiscVobsReport {
  int vts = 0;
  DiscDomain domain = DiscDomain::kNone;
  char name[24] = {};
  int files = 0;
  uint64_t sectors = 0;
  uint64_t navs = 0;
  uint64_t cells = 0;
  uint64_t pgcs = 0;
  std::string summary;
};

struct DiscReportHead {
  const char* path = "";
  DiscKind kind = DiscKind::kFolder;
  int title_sets = 0;
  bool titles_read = false;  // TT_SRPT read
  int titles = 0;
};

// The rows as CSV (rule,vts,domain,file,offset,sector,entry,stream,time,amount), written whole
// or not at all: 0, or the error number.
int disc_write_csv(const char* path, const std::vector<DiscKeptRow>& rows);

// The head, the vobs table, each VOBS's summary, each rule's first max rows and the verdict;
// the exit status it states (0 or 1).
int disc_print_report(std::FILE* out, const DiscReportHead& head,
                      const std::vector<DiscVobsReport>& reports, const std::vector<DiscKeptRow>& rows,
                      uint32_t max, bool fatal);
