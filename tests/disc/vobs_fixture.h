// Measured VOBS and IFO values for the tests of the disc's VOBS rules: NAV packs told to the
// gatherer as the DVD layer's rows, a domain's tables filled by hand, and the rows collected.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "disc/vobs.h"

namespace vobs_test {

// Helpers that build the measured and IFO sides of the VOBS rules without a disc. NavAt describes
// one NAV pack. measure_of feeds a list of them to a fresh gatherer as DVD-layer rows, using the
// sector as pack number, as lbn and, times 2048, as byte offset. bcd_time, pgc_cell, pgc_named and
// title_domain fill IFO structures directly and record byte offsets so rules can say where an
// entry sits. Rows collects every row a rule reports through the sink it hands out.
struct NavAt {
  uint64_t sector;
  uint16_t vob;
  uint8_t cell;
  uint32_t s_ptm;
  uint32_t e_ptm;
  bool decoded = true;
};

inline VobsMeasure measure_of(const std::vector<NavAt>& navs, uint64_t sectors) {
  VobsGather g;
  vobs_gather_start(g);
  uint64_t k = 0;
  for (const NavAt& n : navs) {
    DvdNavRow row;
    row.nav = k++;
    row.pack = n.sector;
    row.offset = n.sector * 2048;
    row.decoded = n.decoded;
    row.lbn = static_cast<uint32_t>(n.sector);
    row.vobu_s_ptm = n.s_ptm;
    row.vobu_e_ptm = n.e_ptm;
    row.vob_idn = n.vob;
    row.c_idn = n.cell;
    vobs_nav_row(g, row);
  }
  // The data end and the byte count are both sectors * 2048, so the data ends exactly at the last
  // whole sector.
  vobs_end(g, sectors * 2048, sectors * 2048);
  return g.measure;
}

struct Row {
  std::string rule;
  char sub;
  std::string file;
  bool has_offset;
  uint64_t offset;
  bool has_sector;
  uint64_t sector;
  std::string entry;
  int64_t amount;
  bool ticks;
};

struct Rows {
  std::vector<Row> rows;
  DiscRowSink sink() {
    DiscRowSink s;
    // The sink keeps a raw pointer to this Rows, so the Rows must stay at the same address while
    // any rule writes to it; the lambda captures nothing and gets the Rows back through that
    // context.
    s.context = this;
    s.row = [](void* c, const DiscRow& r) {
      static_cast<Rows*>(c)->rows.push_back(Row{check_rule_name(r.rule), r.sub, r.file, r.has_offset, r.offset,
                                                r.has_sector, r.sector, r.entry, r.amount,
                                                r.ticks});
    };
    return s;
  }
};

// The four bytes are stored as given, with no conversion, so callers pass them exactly as an IFO
// would hold them.
inline VobsTime bcd_time(uint8_t h, uint8_t m, uint8_t s, uint8_t f, uint64_t offset = 0) {
  VobsTime t;
  t.bytes[0] = h;
  t.bytes[1] = m;
  t.bytes[2] = s;
  t.bytes[3] = f;
  t.offset = offset;
  return t;
}

inline VobsPgcCell pgc_cell(uint16_t vob, uint8_t cell, VobsTime time, uint32_t first,
                            uint32_t last_vobu, uint32_t last, uint64_t entry_offset) {
  VobsPgcCell c;
  c.vob_id = vob;
  c.cell_id = cell;
  c.time = time;
  // The cell's time is placed 4 bytes into its entry, which overrides any offset the passed time
  // carried.
  c.time.offset = entry_offset + 4;
  c.first_vobu = first;
  c.last_vobu = last_vobu;
  c.last = last;
  c.entry_offset = entry_offset;
  return c;
}

inline VobsPgc pgc_named(const char* name, uint64_t offset, VobsTime time) {
  VobsPgc p;
  // snprintf cuts a longer name to fit the buffer and always terminates it.
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.offset = offset;
  p.time = time;
  p.time.offset = offset + 4;
  return p;
}

inline VobsDomainIfo title_domain() {
  VobsDomainIfo d;
  d.vts = 1;
  d.domain = VobsDomain::title;
  d.ifo = "VTS_01_0.IFO";
  d.prefix = "VTS";
  d.mat = "VTSI_MAT";
  return d;
}

}  // namespace vobs_test
