// The rows of the VOBS rules: one place that fills a row and hands it to the sink.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "disc/vobs.h"

struct VobsEmit {
  const DiscRowSink* sink = nullptr;
  CheckRule rule = CheckRule::ifo_admap;
  int vts = 0;
  VobsDomain domain = VobsDomain::title;
  bool ticks = false;  // the amounts are 90 kHz ticks, printed as ms
};

inline VobsEmit vobs_emit_for(const DiscRowSink& sink, CheckRule rule, const VobsDomainIfo& d) {
  return VobsEmit{&sink, rule, d.vts, d.domain, false};
}

// A row about a field of the IFO (has_offset) or a VOBS sector (has_sector); the entry is
// printf-formatted.
struct VobsWhere {
  const char* file = "";
  bool has_offset = false;
  uint64_t offset = 0;
  bool has_sector = false;
  uint64_t sector = 0;
};

__attribute__((format(printf, 5, 6))) inline void vobs_emit(const VobsEmit& e, char sub,
                                                             const VobsWhere& where,
                                                             int64_t amount, const char* entry,
                                                             ...) {
  if (e.sink == nullptr || e.sink->row == nullptr) return;
  DiscRow row;
  row.rule = e.rule;
  row.sub = sub;
  row.vts = e.vts;
  row.domain = e.domain == VobsDomain::menu ? DiscDomain::kMenu : DiscDomain::kTitle;
  row.file = where.file;
  row.has_offset = where.has_offset;
  row.offset = where.offset;
  row.has_sector = where.has_sector;
  row.sector = where.sector;
  row.amount = amount;
  row.ticks = e.ticks;
  char text[64];
  va_list args;
  va_start(args, entry);
  std::vsnprintf(text, sizeof text, entry, args);
  va_end(args);
  row.entry = text;
  e.sink->row(e.sink->context, row);
}

inline VobsWhere vobs_at(const char* file, uint64_t offset) {
  return VobsWhere{file, true, offset, false, 0};
}
inline VobsWhere vobs_at(const char* file, uint64_t offset, uint64_t sector) {
  return VobsWhere{file, true, offset, true, sector};
}
inline VobsWhere vobs_in_sector(const char* file, uint64_t sector) {
  return VobsWhere{file, false, 0, true, sector};
}
