// A row of the disc's rules: the one form every part of the disc check reports in (the files'
// rules, the IFO-only rules, the rules that need a VOBS), so that the run can gather, sort and
// print them as one list.
#pragma once

#include <cstdint>

#include "rules/rules.h"

enum class DiscDomain : uint8_t { kNone, kMenu, kTitle };

struct DiscRow {
  CheckRule rule = CheckRule::ifo_files;
  int32_t vts = 0;               // 0 the VMG (and VTS_00 files), nn
  DiscDomain domain = DiscDomain::kNone;
  const char* file = "";         // upper-cased name alone: "VTS_01_0.IFO"
  bool has_offset = false;       // the byte offset in file of the field at fault
  uint64_t offset = 0;
  bool has_sector = false;       // the VOBS sector concerned
  uint64_t sector = 0;
  const char* entry = "";        // "TT_SRPT 3", "VTS_PGCIT 1 cell 2", ...; "" for none
  int64_t amount = 0;            // sectors, bytes, counts, field values; ticks when ticks is set
  bool ticks = false;            // the amount is 90 kHz ticks, printed as ms
  char sub = 0;                  // the sub-case letter where the part gives it (its tests)
};

// Rows go to row(context, row); a row's texts live for the call only.
struct DiscRowSink {
  void* context = nullptr;
  void (*row)(void* context, const DiscRow& row) = nullptr;  // may be null
};

inline void disc_emit(const DiscRowSink& sink, const DiscRow& row) {
  if (sink.row != nullptr) sink.row(sink.context, row);
}
