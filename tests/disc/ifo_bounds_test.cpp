// Bounds: every prefix of a good IFO, and good IFOs with bytes of their tables overwritten, are
// decoded and judged without a read outside the file's bytes (the sanitizer build checks each
// read; every prefix is its own allocation of exactly its size).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "disc/ifo_build.h"

namespace {

using namespace ifo_test;

Bytes read_data(const char* name) {
  std::ifstream in(std::string(PSSIFT_TEST_DATA) + "/../disc/data/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes bytes as vts and runs every rule over it (with the example's other IFO).
size_t decode_and_judge(const Bytes& bytes, int vts, const Ifo& other) {
  Rows rows;
  const DiscRowSink sink = rows.sink();
  Ifo ifo;
  char name[16];
  ifo_file_name(vts, false, name);
  ifo_decode(std::span<const uint8_t>(bytes.data(), bytes.size()), vts, name, ifo, sink);
  const Ifo& vmg = vts == 0 ? ifo : other;
  const Ifo& set = vts == 0 ? other : ifo;
  const Ifo* sets[] = {&set};
  ifo_judge_title(vmg, 1, sets, sink);
  ifo_judge_atrt(vmg, 1, sets, sink);
  ifo_judge_ptt(set, sink);
  IfoAudioPresent present;
  present.coding[0] = IfoStreamCoding::ac3;
  for (const Ifo* one : {&vmg, &set}) {
    ifo_judge_program_map(*one, sink);
    ifo_judge_time_bcd(*one, sink);
    for (IfoDomain d : {IfoDomain::menu, IfoDomain::title}) {
      ifo_judge_attr_audio(*one, d, &present, sink);
      ifo_judge_attr_subpicture(*one, d, sink);
    }
  }
  bool measured[64] = {};
  for (size_t i = 0; i < 64; ++i) measured[i] = true;
  ifo_judge_tmap(set, measured, sink);
  return rows.rows.size();
}

struct Good {
  const char* name;
  Bytes vmgi;
  Bytes vtsi;
};

std::vector<Good> goods() {
  std::vector<Good> g;
  g.push_back({"example", example_vmgi(example_vtsi()), example_vtsi()});
  g.push_back({"example with menus", example_vmgi(example_vtsi(true), true), example_vtsi(true)});
  g.push_back({"dvdauthor", read_data("dvdauthor_two_titles_VIDEO_TS.IFO"),
               read_data("dvdauthor_two_titles_VTS_01_0.IFO")});
  g.push_back({"dvdauthor with menus", read_data("dvdauthor_menus_VIDEO_TS.IFO"),
               read_data("dvdauthor_menus_VTS_01_0.IFO")});
  return g;
}

TEST(IfoBounds, EveryPrefix) {
  for (const Good& g : goods()) {
    SCOPED_TRACE(g.name);
    ASSERT_FALSE(g.vmgi.empty());
    ASSERT_FALSE(g.vtsi.empty());
    const Ifo vmg = decode(g.vmgi, 0);
    const Ifo vts = decode(g.vtsi, 1);
    EXPECT_EQ(decode_and_judge(g.vmgi, 0, vts), 0u);
    EXPECT_EQ(decode_and_judge(g.vtsi, 1, vmg), 0u);
    for (size_t n = 0; n < g.vmgi.size(); ++n) {
      decode_and_judge(Bytes(g.vmgi.begin(), g.vmgi.begin() + static_cast<ptrdiff_t>(n)), 0, vts);
    }
    for (size_t n = 0; n < g.vtsi.size(); ++n) {
      decode_and_judge(Bytes(g.vtsi.begin(), g.vtsi.begin() + static_cast<ptrdiff_t>(n)), 1, vmg);
    }
  }
}

// Counts, last bytes and positions overwritten with values at and around their limits.
TEST(IfoBounds, OverwrittenTables) {
  const uint32_t values[] = {0,      1,      2,      7,          8,          0xEB,      0xEC,
                             0xFF,   0x7FFF, 0x8000, 0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
                             0xFFFFFFF0, 0xFFFFFFFF};
  uint64_t state = 12345;
  for (const Good& g : goods()) {
    SCOPED_TRACE(g.name);
    const Ifo vmg = decode(g.vmgi, 0);
    const Ifo vts = decode(g.vtsi, 1);
    for (int round = 0; round < 4000; ++round) {
      const bool is_vmg = round % 2 == 0;
      Bytes b = is_vmg ? g.vmgi : g.vtsi;
      for (int k = 0; k < 3; ++k) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The MAT's pointers and counts half the time, else anywhere in the tables.
        const size_t pos = (state >> 33) % 2 == 0 ? 0x0C0 + (state >> 40) % 0x40
                                                  : 2048 + (state >> 40) % (b.size() - 2048);
        const uint32_t v = values[(state >> 20) % (sizeof values / sizeof values[0])];
        const int width = static_cast<int>((state >> 28) % 3);
        if (width == 0) put8(b, pos, v);
        else if (width == 1 && pos + 2 <= b.size()) put16(b, pos, v);
        else if (pos + 4 <= b.size()) put32(b, pos, v);
      }
      decode_and_judge(b, is_vmg ? 0 : 1, is_vmg ? vts : vmg);
    }
  }
}

}  // namespace
