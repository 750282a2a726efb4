// IFO bytes for the tests, laid out as dvdauthor lays them out (one table per sector after the
// MAT), from the numbers of the worked example: one PAL title set, title 1 a VOB of 6 s with
// chapters at 0, 2 and 4 s in three cells, title 2 a second VOB of one cell.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disc/ifo.h"

namespace ifo_test {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, size_t pos, uint32_t v) {
  if (b.size() < pos + 1) b.resize(pos + 1);
  b[pos] = static_cast<uint8_t>(v);
}
inline void put16(Bytes& b, size_t pos, uint32_t v) {
  put8(b, pos, v >> 8);
  put8(b, pos + 1, v);
}
inline void put32(Bytes& b, size_t pos, uint32_t v) {
  put16(b, pos, v >> 16);
  put16(b, pos + 2, v);
}
inline uint32_t get16(const Bytes& b, size_t pos) {
  return (static_cast<uint32_t>(b[pos]) << 8) | b[pos + 1];
}
inline uint32_t get32(const Bytes& b, size_t pos) { return (get16(b, pos) << 16) | get16(b, pos + 2); }

struct CellSpec {
  uint32_t category = 0x02000000;
  uint32_t time = 0;
  uint32_t first = 0, last_vobu = 0, last = 0;
  uint16_t vob_id = 1;
  uint8_t cell_id = 1;
};

struct PgcSpec {
  uint32_t time = 0;
  std::vector<uint8_t> map;
  std::vector<CellSpec> cells;
  uint16_t audio[8] = {0x8000};
  uint32_t subpicture[32] = {};
};

// A PGCIT: header, search pointers, then each PGC (236 bytes, program map, cell playback and
// cell position tables, in that order). pgc_at receives each PGC's position.
inline Bytes pgcit_bytes(const std::vector<PgcSpec>& pgcs, std::vector<uint32_t>* pgc_at = nullptr) {
  Bytes t(8 + 8 * pgcs.size(), 0);
  put16(t, 0, static_cast<uint32_t>(pgcs.size()));
  for (size_t i = 0; i < pgcs.size(); ++i) {
    const PgcSpec& s = pgcs[i];
    const uint32_t at = static_cast<uint32_t>(t.size());
    if (pgc_at != nullptr) pgc_at->push_back(at);
    put8(t, 8 + 8 * i, i == 0 ? 0x81 : 0x01);
    put32(t, 8 + 8 * i + 4, at);
    const uint32_t map = 0xEC;
    const uint32_t playback = map + static_cast<uint32_t>(s.map.size());
    const uint32_t position = playback + 24 * static_cast<uint32_t>(s.cells.size());
    const uint32_t size = position + 4 * static_cast<uint32_t>(s.cells.size());
    t.resize(at + size, 0);
    put8(t, at + 2, static_cast<uint32_t>(s.map.size()));
    put8(t, at + 3, static_cast<uint32_t>(s.cells.size()));
    put32(t, at + 4, s.time);
    for (size_t k = 0; k < 8; ++k) put16(t, at + 0x0C + 2 * k, s.audio[k]);
    for (size_t k = 0; k < 32; ++k) put32(t, at + 0x1C + 4 * k, s.subpicture[k]);
    if (!s.cells.empty()) {
      put16(t, at + 0xE6, map);
      put16(t, at + 0xE8, playback);
      put16(t, at + 0xEA, position);
    }
    for (size_t p = 0; p < s.map.size(); ++p) put8(t, at + map + p, s.map[p]);
    for (size_t c = 0; c < s.cells.size(); ++c) {
      const CellSpec& cs = s.cells[c];
      const size_t e = at + playback + 24 * c;
      put32(t, e, cs.category);
      put32(t, e + 4, cs.time);
      put32(t, e + 8, cs.first);
      put32(t, e + 16, cs.last_vobu);
      put32(t, e + 20, cs.last);
      put16(t, at + position + 4 * c, cs.vob_id);
      put8(t, at + position + 4 * c + 3, cs.cell_id);
    }
  }
  put32(t, 4, static_cast<uint32_t>(t.size() - 1));
  return t;
}

// A PGCI_UT of one language unit ("en") holding pgcs.
inline Bytes pgci_ut_bytes(const std::vector<PgcSpec>& pgcs) {
  Bytes t(16, 0);
  put16(t, 0, 1);
  put16(t, 8, 0x656E);
  put8(t, 11, 0x80);
  put32(t, 12, 16);
  const Bytes unit = pgcit_bytes(pgcs);
  t.insert(t.end(), unit.begin(), unit.end());
  put32(t, 4, static_cast<uint32_t>(t.size() - 1));
  return t;
}

inline Bytes c_adt_bytes(uint32_t vobs, const std::vector<std::vector<uint32_t>>& entries) {
  Bytes t(8 + 12 * entries.size(), 0);
  put16(t, 0, vobs);
  put32(t, 4, static_cast<uint32_t>(t.size() - 1));
  for (size_t i = 0; i < entries.size(); ++i) {
    put16(t, 8 + 12 * i, entries[i][0]);
    put8(t, 8 + 12 * i + 2, entries[i][1]);
    put32(t, 8 + 12 * i + 4, entries[i][2]);
    put32(t, 8 + 12 * i + 8, entries[i][3]);
  }
  return t;
}

inline Bytes admap_bytes(const std::vector<uint32_t>& sectors) {
  Bytes t(4 + 4 * sectors.size(), 0);
  put32(t, 0, static_cast<uint32_t>(t.size() - 1));
  for (size_t i = 0; i < sectors.size(); ++i) put32(t, 4 + 4 * i, sectors[i]);
  return t;
}

// Places table at the start of sector s (the file grows to whole sectors) and points to it.
inline void place(Bytes& ifo, uint32_t pointer_pos, uint32_t s, const Bytes& table) {
  const size_t at = 2048 * static_cast<size_t>(s);
  const size_t end = at + (table.size() + 2047) / 2048 * 2048;
  if (ifo.size() < end) ifo.resize(end, 0);
  std::memcpy(ifo.data() + at, table.data(), table.size());
  put32(ifo, pointer_pos, s);
}

// The example's title PGCs, with the worked example's sectors and times.
inline std::vector<PgcSpec> example_title_pgcs() {
  PgcSpec one;
  one.time = 0x00000640;
  one.map = {1, 2, 3};
  one.cells = {{0x02000000, 0x00000160, 0, 81, 127, 1, 1},
               {0x08000000, 0x00000250, 128, 275, 323, 1, 2},
               {0x08000000, 0x00000160, 324, 424, 491, 1, 3}};
  PgcSpec two;
  two.time = 0x00000250;
  two.map = {1};
  two.cells = {{0x02000000, 0x00000250, 492, 600, 665, 2, 1}};
  return {one, two};
}

inline std::vector<PgcSpec> example_menu_pgcs() {
  PgcSpec menu;
  menu.time = 0x00000240;
  menu.map = {1};
  menu.cells = {{0x02000000, 0x00000240, 0, 129, 177, 1, 1}};
  return {menu};
}

// VTS_01_0.IFO of the example: 6 sectors, VTSTT_VOBS at 6, VTS last sector 677. With menus: a
// VTSM_VOBS at 9 and its three tables in sectors 6-8 (9 sectors).
inline Bytes example_vtsi(bool menus = false) {
  Bytes b(2048, 0);
  std::memcpy(b.data(), "DVDVIDEO-VTS", 12);
  put32(b, 0x0C, 677);
  put32(b, 0xC4, 6);
  put16(b, 0x100, 0x5300);  // menu video: MPEG-2, PAL, 4:3
  put16(b, 0x102, 1);       // one menu audio stream, AC3
  put16(b, 0x104, 0x00C0);
  put16(b, 0x200, 0x5300);  // title video: MPEG-2, PAL, 4:3
  put16(b, 0x202, 1);       // one audio stream, AC3
  put16(b, 0x204, 0x00C0);
  put16(b, 0x254, 0);
  Bytes ptt(8 + 8, 0);
  put16(ptt, 0, 2);
  put32(ptt, 8, 16);
  put32(ptt, 12, 28);
  put16(ptt, 16, 1), put16(ptt, 18, 1), put16(ptt, 20, 1), put16(ptt, 22, 2);
  put16(ptt, 24, 1), put16(ptt, 26, 3), put16(ptt, 28, 2), put16(ptt, 30, 1);
  put32(ptt, 4, 31);
  place(b, 0xC8, 1, ptt);
  place(b, 0xCC, 2, pgcit_bytes(example_title_pgcs()));
  Bytes tmapt(8 + 8, 0);
  put16(tmapt, 0, 2);
  put32(tmapt, 8, 16);
  const uint32_t map1[] = {0x80000022, 0x80, 0xE2, 0x80000113, 0x175, 0x800001A8};
  put8(tmapt, 16, 1);
  put16(tmapt, 18, 6);
  for (uint32_t j = 0; j < 6; ++j) put32(tmapt, 20 + 4 * j, map1[j]);
  put32(tmapt, 12, 44);
  put8(tmapt, 44, 1);
  put16(tmapt, 46, 1);
  put32(tmapt, 48, 0x80000258);
  put32(tmapt, 4, 51);
  place(b, 0xD4, 3, tmapt);
  place(b, 0xE0, 4, c_adt_bytes(2, {{1, 1, 0, 127}, {1, 2, 128, 323}, {1, 3, 324, 491}, {2, 1, 492, 665}}));
  place(b, 0xE4, 5, admap_bytes({0, 34, 81, 128, 178, 226, 275, 324, 373, 424, 492, 540, 600}));
  if (menus) {
    put32(b, 0xC0, 9);
    place(b, 0xD0, 6, pgci_ut_bytes(example_menu_pgcs()));
    place(b, 0xD8, 7, c_adt_bytes(1, {{1, 1, 0, 177}}));
    place(b, 0xDC, 8, admap_bytes({0, 129}));
  }
  put32(b, 0x1C, static_cast<uint32_t>(b.size() / 2048 - 1));
  return b;
}

// VIDEO_TS.IFO of the example: 3 sectors, VMG last sector 31, TT_SRPT in sector 1 and
// VTS_ATRT (entries of 0x308 bytes, a copy of vtsi's) in sector 2. With menus: a VMGM_VOBS at
// 6 and its three tables in sectors 3-5.
inline Bytes example_vmgi(const Bytes& vtsi, bool menus = false) {
  Bytes b(2048, 0);
  std::memcpy(b.data(), "DVDVIDEO-VMG", 12);
  put32(b, 0x0C, 31);
  put16(b, 0x3E, 1);
  put16(b, 0x100, 0x5300);
  put16(b, 0x102, 1);
  put16(b, 0x104, 0x00C0);
  Bytes tt(8 + 24, 0);
  put16(tt, 0, 2);
  put32(tt, 4, 31);
  const uint8_t title1[] = {0x3c, 0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x20};
  const uint8_t title2[] = {0x3c, 0x01, 0x00, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x20};
  std::memcpy(tt.data() + 8, title1, 12);
  std::memcpy(tt.data() + 20, title2, 12);
  place(b, 0xC4, 1, tt);
  Bytes atrt(12 + 0x308, 0);
  put16(atrt, 0, 1);
  put32(atrt, 4, static_cast<uint32_t>(atrt.size() - 1));
  put32(atrt, 8, 12);
  put32(atrt, 12, 0x307);
  std::memcpy(atrt.data() + 12 + 4, vtsi.data() + 0x22, 4);
  std::memcpy(atrt.data() + 12 + 8, vtsi.data() + 0x100, 534);
  place(b, 0xD0, 2, atrt);
  if (menus) {
    put32(b, 0xC0, 6);
    place(b, 0xC8, 3, pgci_ut_bytes(example_menu_pgcs()));
    place(b, 0xD8, 4, c_adt_bytes(1, {{1, 1, 0, 177}}));
    place(b, 0xDC, 5, admap_bytes({0, 129}));
  }
  put32(b, 0x1C, static_cast<uint32_t>(b.size() / 2048 - 1));
  return b;
}

// The rows a sink receives, kept.
struct Row {
  std::string rule;
  int vts = 0;
  IfoDomain domain = IfoDomain::none;
  std::string file;
  bool has_offset = false;
  uint64_t offset = 0;
  std::string entry;
  int64_t amount = 0;
};

struct Rows {
  std::vector<Row> rows;
  DiscRowSink sink() {
    DiscRowSink s;
    s.context = this;
    s.row = [](void* c, const DiscRow& r) {
      static_cast<Rows*>(c)->rows.push_back(
          {check_rule_name(r.rule), r.vts,
           r.domain == DiscDomain::kMenu    ? IfoDomain::menu
           : r.domain == DiscDomain::kTitle ? IfoDomain::title
                                            : IfoDomain::none,
           r.file, r.has_offset, r.offset, r.entry, r.amount});
    };
    return s;
  }
};

inline std::string describe(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& r : rows) {
    out += r.rule + " vts " + std::to_string(r.vts) + " " + r.file + " @" +
           (r.has_offset ? std::to_string(r.offset) : std::string("-")) + " '" + r.entry +
           "' " + std::to_string(r.amount) + "\n";
  }
  return out;
}

inline Ifo decode(const Bytes& b, int vts, std::vector<Row>* layout = nullptr) {
  Ifo ifo;
  Rows rows;
  char name[16];
  ifo_file_name(vts, false, name);
  ifo_decode(std::span<const uint8_t>(b.data(), b.size()), vts, name, ifo, rows.sink());
  if (layout != nullptr) *layout = rows.rows;
  return ifo;
}

}  // namespace ifo_test
