// What the IFO decoders share: big-endian reads that never leave the file's bytes, field groups
// given as tables, and the ifo-layout faults of one IFO as they are found.
#pragma once

#include <cstdio>
#include <vector>

#include "disc/ifo.h"

using IfoBytes = std::span<const uint8_t>;

// The bytes [pos, pos + n) lie in the file.
inline bool ifo_holds(IfoBytes b, uint64_t pos, uint64_t n) {
  return pos <= b.size() && n <= b.size() - pos;
}

// size bytes (1-4) at pos as a big-endian integer; bytes outside the file read as 0.
inline uint32_t ifo_be(IfoBytes b, uint64_t pos, uint32_t size) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < size; ++i) {
    v = (v << 8) | (pos + i < b.size() ? b[pos + i] : 0u);
  }
  return v;
}

// A field of a header group: position from the group's first byte, size in bytes, name.
template <class T>
struct IfoField {
  uint16_t pos;
  uint8_t size;
  const char* name;
  uint32_t T::*member;
};

// Reads every field of a group whose first byte is at `at`.
template <class T, size_t N>
void ifo_read_fields(IfoBytes b, uint64_t at, const IfoField<T> (&fields)[N], T& out) {
  for (const IfoField<T>& f : fields) out.*f.member = ifo_be(b, at + f.pos, f.size);
}

// The ifo-layout faults of one IFO, emitted in offset order once the IFO is read.
struct IfoFault {
  bool has_offset = false;
  uint64_t offset = 0;
  char entry[48] = {};
  int64_t amount = 0;
};

struct IfoLayout {
  IfoBytes bytes;
  IfoKind kind = IfoKind::vmg;
  uint64_t last_sector = 0;  // the IFO's last sector: ceil(size / 2048) - 1
  std::vector<IfoFault> faults;
};

// Records a fault and returns false, so that a decoder can `return ifo_fault(...)`.
bool ifo_fault(IfoLayout& run, uint64_t offset, const char* entry, int64_t amount);

// Entry names, as rows give them.
template <class... Args>
void ifo_entry(char (&out)[48], const char* format, Args... args) {
  std::snprintf(out, sizeof out, format, args...);
}

// The MAT's own name: "VMGI_MAT" or "VTSI_MAT".
inline const char* ifo_mat_name(IfoKind kind) {
  return kind == IfoKind::vmg ? "VMGI_MAT" : "VTSI_MAT";
}

// The table decoders (ifo_tables.cpp, ifo_pgc.cpp). Each is given a table whose pointer and
// header lie in the file, reads and checks it in the order of ifo-layout (last byte in the file,
// count, last byte against the count, positions entry by entry), and returns false at its first
// fault, recorded. Sub-tables of a PGCI_UT take their bounds from the table that holds them.
bool ifo_read_tt_srpt(IfoLayout& run, IfoTtSrpt& t);
bool ifo_read_atrt(IfoLayout& run, IfoAtrt& t);
bool ifo_read_ptt_srpt(IfoLayout& run, IfoPttSrpt& t);
bool ifo_read_tmapt(IfoLayout& run, IfoTmapt& t);
bool ifo_read_c_adt(IfoLayout& run, IfoCadt& t);
bool ifo_read_admap(IfoLayout& run, IfoAdmap& t);
// name: "VTS_PGCIT", or a language unit's "VTSM_PGCI_UT u" (whose PGCIT may hold no PGC).
bool ifo_read_pgcit(IfoLayout& run, IfoPgcit& t, const char* name, bool unit);
bool ifo_read_pgci_ut(IfoLayout& run, IfoPgciUt& t);

// Checks the table's last byte lies in the file (the header's count and last byte read first).
bool ifo_last_byte_in_file(IfoLayout& run, const IfoTable& t);
