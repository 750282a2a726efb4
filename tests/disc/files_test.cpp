// The disc's files: found in a folder, a parent folder, lower-case names and images (UDF and
// pure ISO 9660), the same files and bytes in each; what is not a disc; the rules on files,
// sizes and image places on the discs of make_discs.sh and on damaged copies of them.
//
// The suites DiscMade* need the discs: they run where PSSIFT_DISCS names the folder that
// make_discs.sh filled (the CTest fixture of tests/disc), and skip elsewhere.
#include "disc/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "report/output.h"
#include "source/source.h"
#include "support/temp_files.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::TempDir;

// An unset PSSIFT_DISCS gives an empty string, and NEED_DISCS takes that as the sign to skip.
std::string discs() {
  const char* d = std::getenv("PSSIFT_DISCS");
  return d != nullptr ? d : "";
}

// The do/while(0) lets the macro stand as one statement after an if. GTEST_SKIP returns from the
// function it is in, so the macro must open the test body itself and not a helper, and it must
// come before anything reads from discs().
#define NEED_DISCS()                                                          \
  do {                                                                        \
    if (discs().empty()) GTEST_SKIP() << "PSSIFT_DISCS not set";              \
  } while (0)

// Reads the whole file in 64 KiB chunks. A path that cannot be opened gives an empty result rather
// than a failure, so callers that need bytes assert that the result is not empty.
Bytes read_path(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

// The outcome is checked with EXPECT, not ASSERT, so a wrong outcome is recorded and the table is
// still returned for the test to go on with.
std::unique_ptr<DiscFiles> find(const std::string& path, DiscFound expected) {
  auto files = std::make_unique<DiscFiles>();
  EXPECT_EQ(disc_find(path.c_str(), *files), expected) << path;
  return files;
}

const DiscFile& file_of(const DiscFiles& f, int vts, int slot) { return disc_set(f, vts).file[slot]; }

// The same files, names and sizes in both tables.
void expect_same_files(const DiscFiles& a, const DiscFiles& b) {
  // Compares presence, name and size slot by slot, with v = -1 standing for the VMG and 0..99 for
  // vts[]. Extents are not compared, so a folder and an image with a different layout still count
  // as the same files.
  EXPECT_EQ(a.highest_vts, b.highest_vts);
  for (int v = -1; v < 100; ++v) {
    const DiscSet& sa = v < 0 ? a.vmg : a.vts[v];
    const DiscSet& sb = v < 0 ? b.vmg : b.vts[v];
    for (int s = 0; s < kDiscSlots; ++s) {
      EXPECT_EQ(sa.file[s].present, sb.file[s].present) << sa.file[s].name;
      EXPECT_STREQ(sa.file[s].name, sb.file[s].name);
      EXPECT_EQ(sa.file[s].size, sb.file[s].size) << sa.file[s].name;
    }
  }
}

// Big-endian read. When the four bytes would run past the end it gives 0, so a short IFO yields
// zero fields instead of a read beyond the buffer. For example, the bytes 00 00 01 BA at `at` give
// 0x000001BA.
uint32_t be32(const Bytes& b, size_t at) {
  return at + 4 <= b.size() ? (static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
                               static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3])
                            : 0;
}
// Same as be32 for two bytes: 0 when they would run past the end.
uint32_t be16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? (static_cast<uint32_t>(b[at]) << 8 | b[at + 1]) : 0;
}

// The buffer is sized from the table's recorded size, and the size disc_read_whole reports is not
// looked at. On a failed read the EXPECT records it and the zero-filled buffer is returned.
Bytes read_whole(const DiscFiles& files, const DiscFile& f) {
  Bytes bytes(static_cast<size_t>(f.size));
  uint64_t size = 0;
  EXPECT_EQ(disc_read_whole(files, f, bytes.data(), bytes.size(), &size), DiscRead::kRead) << f.name;
  return bytes;
}

// Declared ahead because mat_of calls it before its definition.
void read_vmg(const DiscFiles& files, const DiscFile& vmg_ifo, DiscMat& m);

// The MAT numbers the rules take, from the IFOs as dvdauthor wrote them.
std::unique_ptr<DiscMat> mat_of(const DiscFiles& files) {
  auto mat = std::make_unique<DiscMat>();
  const DiscFile& vmg_ifo = files.vmg.file[kDiscSlotIfo];
  mat->title_sets = disc_title_sets(files, false, 0);
  if (vmg_ifo.present) read_vmg(files, vmg_ifo, *mat);
  for (int n = 1; n <= mat->title_sets; ++n) {
    const DiscFile& ifo = files.vts[n].file[kDiscSlotIfo];
    if (!ifo.present) continue;
    const Bytes vts = read_whole(files, ifo);
    // Marking the set as read is what lets disc_set_start reach the sets after it.
    mat->vts[n].read = true;
    mat->vts[n].last_sector = be32(vts, 0x0C);
    mat->vts[n].menu_start = be32(vts, 0xC0);
    mat->vts[n].title_start = be32(vts, 0xC4);
  }
  return mat;
}

void read_vmg(const DiscFiles& files, const DiscFile& vmg_ifo, DiscMat& m) {
  DiscMat* mat = &m;
  const Bytes vmg = read_whole(files, vmg_ifo);
  mat->vmg.read = true;
  mat->vmg.last_sector = be32(vmg, 0x0C);
  mat->vmg.menu_start = be32(vmg, 0xC0);
  // With the VMG read, the big-endian field at 0x3E bounds the count. In
  // NumberOfTitleSetsWhenTheVmgIsNotRead on the PAL disc, a field of 1 gives 1, while 0 or 100
  // fall back to the 2 sets found.
  mat->title_sets = disc_title_sets(files, true, be16(vmg, 0x3E));
  // The word at 0xC4 is a sector number, so multiplying by kDiscSector gives the byte offset of
  // TT_SRPT inside the VMG IFO. The title count is its first 16 bits.
  const size_t tt = static_cast<size_t>(be32(vmg, 0xC4)) * kDiscSector;
  mat->tt_srpt_read = true;
  mat->titles = static_cast<int32_t>(be16(vmg, tt));
  // Entries are 12 bytes each and begin 8 bytes into the table. Byte 6 is the title set and the
  // word at 8 the start sector. offset keeps that word's byte position, which the set-size rows
  // then report (SetSizesOffByOne expects mat->title[2].offset). At most 99 entries are taken.
  for (int t = 0; t < mat->titles && t < 99; ++t) {
    const size_t e = tt + 8 + 12 * static_cast<size_t>(t);
    mat->title[t].vtsn = vmg[e + 6];
    mat->title[t].start_sector = be32(vmg, e + 8);
    mat->title[t].offset = e + 8;
  }
}

// One DiscRow flattened into comparable strings and numbers.
struct Row {
  std::string rule;
  int vts;
  std::string file;
  bool has_offset;
  uint64_t offset;
  std::string entry;
  int64_t amount;
};

// Writes comma-separated fields and leaves the offset blank when there is none. For example,
// "ifo-bup,1,VTS_01_0.BUP,1234,,1234" has an empty entry as its fifth field.
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.rule << "," << r.vts << "," << r.file << ","
            << (r.has_offset ? std::to_string(r.offset) : "") << "," << r.entry << "," << r.amount;
}

// Every row these file rules give must carry domain kNone and no sector, and this is checked on
// each row. A null entry becomes an empty string.
void collect(void* context, const DiscRow& row) {
  EXPECT_EQ(row.domain, DiscDomain::kNone);
  EXPECT_FALSE(row.has_sector);
  static_cast<std::vector<Row>*>(context)->push_back(
      {check_rule_name(row.rule), row.vts, row.file, row.has_offset, row.offset, row.entry != nullptr ? row.entry : "",
       row.amount});
}

// Every row of the five rules, vts by vts, each rule in turn.
std::vector<Row> all_rows(const DiscFiles& files, const DiscMat& mat) {
  std::vector<Row> rows;
  DiscRowSink sink{&rows, collect};
  for (int vts = 0; vts < 100; ++vts) {
    disc_rule_files(files, mat, vts, sink);
    const DiscFile* failed = nullptr;
    // The failed-file pointer is not examined; only the return value is checked.
    EXPECT_TRUE(disc_rule_bup(files, mat, vts, sink, &failed));
    disc_rule_vob_size(files, vts, sink);
    disc_rule_set_size(files, mat, vts, sink);
    disc_rule_image(files, mat, vts, sink);
  }
  return rows;
}

// One line per row, so an empty string means no row at all.
std::string text(const std::vector<Row>& rows) {
  std::string s;
  for (const Row& r : rows) {
    std::ostringstream os;
    os << r << "\n";
    s += os.str();
  }
  return s;
}

// ---- finding the disc ----

TEST(DiscMadeFind, EveryFormOfBothDiscs) {
  // The folder form is the reference. The parent folder, the lower-case copy, a lower-case folder
  // given with a trailing slash and the three images must all give the same files, names and
  // sizes.
  NEED_DISCS();
  for (const std::string disc : {"pal", "ntsc"}) {
    const std::string d = discs() + "/" + disc;
    auto folder = find(d + "/VIDEO_TS", DiscFound::kDisc);
    EXPECT_EQ(folder->kind, DiscKind::kFolder);
    EXPECT_EQ(std::string(folder->root), d + "/VIDEO_TS");
    auto parent = find(d, DiscFound::kDisc);
    EXPECT_EQ(std::string(parent->root), d + "/VIDEO_TS");
    auto lower = find(d + "_lower", DiscFound::kDisc);
    // On the lower-case copy, disk_name keeps the name as stored while name is the upper-case one
    // the rules use.
    EXPECT_EQ(std::string(lower->root), d + "_lower/video_ts");
    EXPECT_STREQ(lower->vmg.file[kDiscSlotIfo].disk_name, "video_ts.ifo");
    EXPECT_STREQ(lower->vmg.file[kDiscSlotIfo].name, "VIDEO_TS.IFO");
    auto lower_folder = find(d + "_lower/video_ts/", DiscFound::kDisc);
    // root keeps the path as it was given, trailing slash included.
    EXPECT_EQ(std::string(lower_folder->root), d + "_lower/video_ts/");
    auto udf = find(d + "_udf.iso", DiscFound::kDisc);
    EXPECT_EQ(udf->kind, DiscKind::kImageUdf);
    auto iso = find(d + "_iso.iso", DiscFound::kDisc);
    EXPECT_EQ(iso->kind, DiscKind::kImageIso9660);
    auto rr = find(d + "_rr.iso", DiscFound::kDisc);
    EXPECT_EQ(rr->kind, DiscKind::kImageIso9660);
    for (const DiscFiles* other : {parent.get(), lower.get(), lower_folder.get(), udf.get(), iso.get(), rr.get()}) {
      expect_same_files(*folder, *other);
    }
    // Every present file of an image lies in it, in one extent, at a whole sector.
    for (const DiscFiles* image : {udf.get(), iso.get(), rr.get()}) {
      // For an image, root is the image file, so its size bounds where any extent may lie.
      const uint64_t image_size = fs::file_size(image->root);
      for (int v = 0; v <= image->highest_vts; ++v) {
        for (const DiscFile& f : disc_set(*image, v).file) {
          // Absent and empty files have no extent to check.
          if (!f.present || f.size == 0) continue;
          ASSERT_EQ(f.extents, 1) << f.name;
          EXPECT_EQ(f.extent[0].offset % kDiscSector, 0u);
          EXPECT_EQ(f.extent[0].length, f.size);
          EXPECT_LE(f.extent[0].offset + f.extent[0].length, image_size);
        }
      }
    }
  }
}

TEST(DiscMadeFind, PalFilesAndSizes) {
  NEED_DISCS();
  auto f = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  // Set 1 has a menu VOB and two title VOBs; set 2 has no menu VOB and one title VOB.
  EXPECT_EQ(f->highest_vts, 2);
  for (const int slot : {kDiscSlotIfo, kDiscSlotBup, kDiscSlotMenuVob}) {
    EXPECT_TRUE(f->vmg.file[slot].present) << slot;
    EXPECT_TRUE(f->vts[1].file[slot].present) << slot;
  }
  EXPECT_FALSE(f->vts[2].file[kDiscSlotMenuVob].present);
  EXPECT_TRUE(f->vts[1].file[kDiscSlotTitleVob].present);
  EXPECT_TRUE(f->vts[1].file[kDiscSlotTitleVob + 1].present);
  EXPECT_FALSE(f->vts[1].file[kDiscSlotTitleVob + 2].present);
  EXPECT_TRUE(f->vts[2].file[kDiscSlotTitleVob].present);
  EXPECT_STREQ(f->vts[1].file[kDiscSlotTitleVob + 1].name, "VTS_01_2.VOB");
  EXPECT_STREQ(f->vts[2].file[kDiscSlotBup].name, "VTS_02_0.BUP");
  for (int v = 0; v <= 2; ++v) {
    const DiscSet& s = disc_set(*f, v);
    // Each IFO and its BUP are equal in size, whole sectors, and at least one sector.
    EXPECT_EQ(s.file[kDiscSlotIfo].size, s.file[kDiscSlotBup].size);
    EXPECT_EQ(s.file[kDiscSlotIfo].size % kDiscSector, 0u);
    EXPECT_GE(s.file[kDiscSlotIfo].size, kDiscSector);
  }
  // The cut title VOBS: the first file whole sectors, the join inside a VOBU.
  EXPECT_EQ(f->vts[1].file[kDiscSlotTitleVob].size % kDiscSector, 0u);
  EXPECT_GT(f->vts[1].file[kDiscSlotTitleVob + 1].size, 0u);
  const Bytes second = read_path(std::string(f->root) + "/VTS_01_2.VOB");
  // At least 18 bytes are needed so that be32 at 14 reads real bytes and not be32's zero for a
  // short buffer.
  ASSERT_GT(second.size(), 18u);
  EXPECT_EQ(be32(second, 0), 0x000001BAu);  // a pack
  EXPECT_NE(be32(second, 14), 0x000001BBu);  // not a NAV pack's (its system header)
  // Nothing else: no VTS_03, no VTS_00.
  for (int s = 0; s < kDiscSlots; ++s) {
    EXPECT_FALSE(f->vts[0].file[s].present);
    EXPECT_FALSE(f->vts[3].file[s].present);
  }
}

TEST(DiscMadeFind, IfoReadWholeFromImagesEqualsTheFolder) {
  NEED_DISCS();
  auto folder = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  for (const char* image : {"/pal_udf.iso", "/pal_iso.iso"}) {
    auto img = find(discs() + image, DiscFound::kDisc);
    for (int v = 0; v <= 2; ++v) {
      for (const int slot : {kDiscSlotIfo, kDiscSlotBup}) {
        const DiscFile& f = file_of(*folder, v, slot);
        const Bytes expected = read_path(std::string(folder->root) + "/" + f.disk_name);
        // The size in the table must match the file on disk before the bytes are compared.
        ASSERT_EQ(expected.size(), f.size);
        EXPECT_EQ(read_whole(*img, file_of(*img, v, slot)), expected) << image << " " << f.name;
        EXPECT_EQ(read_whole(*folder, f), expected);
      }
    }
  }
}

// The 100-byte buffer is smaller than any IFO, which is at least a sector. The read is refused
// with kTooLarge, and the full size is still reported. A set with no IFO gives kAbsent.
TEST(DiscMadeFind, IfoOverTheCapacityIsNotRead) {
  NEED_DISCS();
  auto f = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  uint8_t small[100];
  uint64_t size = 0;
  EXPECT_EQ(disc_read_whole(*f, f->vmg.file[kDiscSlotIfo], small, sizeof small, &size), DiscRead::kTooLarge);
  EXPECT_EQ(size, f->vmg.file[kDiscSlotIfo].size);
  EXPECT_EQ(disc_read_whole(*f, f->vts[3].file[kDiscSlotIfo], small, sizeof small, &size), DiscRead::kAbsent);
}

// Reads a VOBS through the source: sequentially and by position.
Bytes read_vobs(const DiscVobs& vobs) {
  auto source = std::make_unique<Source>();
  Output out;
  source_open(*source, vobs.part, vobs.count, out);
  Bytes bytes;
  uint8_t chunk[40000];
  size_t got;
  while ((got = source_read(*source, chunk, sizeof chunk, false)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // By position, in pieces that cross the joins.
  Bytes again(bytes.size());
  for (uint64_t at = 0; at < again.size(); at += 7777) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(7777, again.size() - at));
    EXPECT_EQ(source_read_at(*source, at, again.data() + at, n), n);
  }
  EXPECT_EQ(again, bytes);
  source_close(*source);
  return bytes;
}

TEST(DiscMadeFind, VobsOfImagesReadBackEqualToTheFolder) {
  NEED_DISCS();
  auto folder = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  auto udf = find(discs() + "/pal_udf.iso", DiscFound::kDisc);
  auto iso = find(discs() + "/pal_iso.iso", DiscFound::kDisc);
  struct Which {
    int vts;
    DiscDomain domain;
    std::vector<std::string> names;
  };
  const Which all[] = {{0, DiscDomain::kMenu, {"VIDEO_TS.VOB"}},
                       {1, DiscDomain::kMenu, {"VTS_01_0.VOB"}},
                       {1, DiscDomain::kTitle, {"VTS_01_1.VOB", "VTS_01_2.VOB"}},
                       {2, DiscDomain::kTitle, {"VTS_02_1.VOB"}}};
  auto vobs = std::make_unique<DiscVobs>();
  for (const Which& w : all) {
    Bytes expected;
    // The expected bytes are the folder's files of the domain joined in order. An empty result
    // would mean they were not found, so that is asserted against.
    for (const std::string& n : w.names) test_support::append(expected, read_path(std::string(folder->root) + "/" + n));
    ASSERT_FALSE(expected.empty());
    for (const DiscFiles* f : {folder.get(), udf.get(), iso.get()}) {
      ASSERT_EQ(disc_vobs(*f, w.vts, w.domain, *vobs), DiscVobsStatus::kParts);
      EXPECT_EQ(vobs->files, static_cast<int>(w.names.size()));
      EXPECT_EQ(vobs->bytes, expected.size());
      EXPECT_EQ(read_vobs(*vobs), expected) << f->root << " vts " << w.vts;
    }
  }
  // A byte of the second title VOB goes back to that file and its offset in it.
  for (const DiscFiles* f : {folder.get(), udf.get()}) {
    ASSERT_EQ(disc_vobs(*f, 1, DiscDomain::kTitle, *vobs), DiscVobsStatus::kParts);
    // first is the size of VTS_01_1.VOB, so the byte first + 5000 lies 5000 bytes into
    // VTS_01_2.VOB. source_locate gives its part and offset in the part, and disc_vobs_file_at
    // maps them back to the file name and offset.
    const uint64_t first = f->vts[1].file[kDiscSlotTitleVob].size;
    auto source = std::make_unique<Source>();
    Output out;
    source_open(*source, vobs->part, vobs->count, out);
    int part = -1;
    uint64_t in_file = 0;
    ASSERT_TRUE(source_locate(*source, first + 5000, &part, &in_file));
    uint64_t in_vob = 0;
    EXPECT_STREQ(disc_vobs_file_at(*f, *vobs, part, in_file, &in_vob), "VTS_01_2.VOB");
    EXPECT_EQ(in_vob, 5000u);
    source_close(*source);
  }
  // An image's file whose extents do not hold all of it is not given to the walk short.
  udf->vts[2].file[kDiscSlotTitleVob].extent[0].length -= kDiscSector;
  EXPECT_EQ(disc_vobs(*udf, 2, DiscDomain::kTitle, *vobs), DiscVobsStatus::kUnmapped);
  udf->vts[2].file[kDiscSlotTitleVob].extents = 0;
  EXPECT_EQ(disc_vobs(*udf, 2, DiscDomain::kTitle, *vobs), DiscVobsStatus::kUnmapped);
  // Set 2 has no menu VOB and the VMG has no title VOBS, so both give kAbsent.
  EXPECT_EQ(disc_vobs(*folder, 2, DiscDomain::kMenu, *vobs), DiscVobsStatus::kAbsent);
  EXPECT_EQ(disc_vobs(*folder, 0, DiscDomain::kTitle, *vobs), DiscVobsStatus::kAbsent);
}

TEST(DiscMadeFind, NotADisc) {
  NEED_DISCS();
  TempDir dir;
  // A stream: a regular file with no volume descriptor at sector 16.
  find(std::string(PSSIFT_TEST_DATA) + "/samples/mpeg2_ffmpeg_dvd_multi.vob", DiscFound::kNotDisc);
  fs::create_directories(dir.file("empty"));
  // A folder with no IFOs, and a folder whose only IFO belongs to a title set, are both kNoDisc. A
  // path that does not exist is kUnreadable.
  find(dir.file("empty"), DiscFound::kNoDisc);
  fs::create_directories(dir.file("parent/VIDEO_TS"));
  dir.write("parent/VIDEO_TS/VTS_01_0.IFO", test_support::filler(2048));
  find(dir.file("parent"), DiscFound::kNoDisc);
  find(dir.file("parent/VIDEO_TS"), DiscFound::kNoDisc);
  find(dir.file("missing"), DiscFound::kUnreadable);
  find(discs() + "/nodisc_udf.iso", DiscFound::kNoDisc);
  find(discs() + "/nodisc_iso.iso", DiscFound::kNoDisc);
  // Images cut short: with the volume descriptors but not the folders, and before them.
  const Bytes image = read_path(discs() + "/pal_udf.iso");
  ASSERT_GT(image.size(), 200000u);
  // 40960 and 34816 bytes are 20 and 17 whole sectors, which keeps the volume descriptors that
  // begin at sector 16. 200000 bytes is more of the image. Each cut must still be reported as
  // kNoDisc.
  for (const size_t keep : {size_t{40960}, size_t{34816}, size_t{200000}}) {
    const std::string cut = dir.write("cut" + std::to_string(keep) + ".iso", Bytes(image.begin(), image.begin() + static_cast<long>(keep)));
    auto f = std::make_unique<DiscFiles>();
    const DiscFound found = disc_find(cut.c_str(), *f);
    EXPECT_TRUE(found == DiscFound::kNoDisc) << keep;
  }
  // 32770 bytes is 16 sectors plus 2 bytes: the image ends inside the first volume descriptor, so
  // it is not recognised as a disc image at all.
  const std::string tiny = dir.write("tiny.iso", Bytes(image.begin(), image.begin() + 32770));
  find(tiny, DiscFound::kNotDisc);
}

// Writes a value in the ISO 9660 both-byte-order form: little-endian in the first four bytes,
// big-endian in the next four. For example, 0x01020304 becomes 04 03 02 01 01 02 03 04.
void put_both_ways(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    b[at + 7 - static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
}

// The pure ISO 9660 image with VTS_01_1.VOB recorded as a file of two extents: its first half
// copied behind the image's end, its second half where it was; two directory records under
// its name, the first flagged as not the last.
std::string multi_extent_image(const TempDir& dir) {
  Bytes image = read_path(discs() + "/pal_iso.iso");
  auto f = find(discs() + "/pal_iso.iso", DiscFound::kDisc);
  const DiscFile& vob = f->vts[1].file[kDiscSlotTitleVob];
  const uint64_t lsn = disc_first_sector(vob);
  // Half the file's whole sectors, rounded down. A file of 10 sectors and 100 bytes gives 5
  // sectors, 10240 bytes.
  const uint64_t half = vob.size / kDiscSector / 2 * kDiscSector;
  const std::string name = "VTS_01_1.VOB;1";
  size_t r = 0;
  // In a directory record the name starts at byte 33, its length is at byte 32 and byte 2 is the
  // low byte of the little-endian extent location. Matching all three finds this file's record and
  // not another record with the same name.
  for (size_t at = 33; at + name.size() <= image.size(); ++at) {
    if (std::equal(name.begin(), name.end(), image.begin() + static_cast<long>(at)) &&
        image[at - 1] == name.size() && image[at - 31] == static_cast<uint8_t>(lsn)) {
      r = at - 33;
      break;
    }
  }
  EXPECT_NE(r, 0u);
  // length is the record's length byte. The loop below walks the records of its sector by their
  // length bytes up to the first zero byte, so used ends where the sector's padding begins.
  const size_t length = image[r];
  const size_t sector = r / kDiscSector * kDiscSector;
  size_t used = sector;
  while (used < sector + kDiscSector && image[used] != 0) used += image[used];
  // A second record of the same length must fit in that padding.
  EXPECT_LE(used + length, sector + kDiscSector);
  Bytes second(image.begin() + static_cast<long>(r), image.begin() + static_cast<long>(r + length));
  // The second record keeps the original place moved on by half, and holds the rest of the size.
  put_both_ways(second, 2, static_cast<uint32_t>(lsn + half / kDiscSector));
  put_both_ways(second, 10, static_cast<uint32_t>(vob.size - half));
  // moved is the sector at which the image now ends, where the first half is appended. The first
  // record points there with half the size, and flag bit 0x80 at byte 25 marks it as not the last
  // extent.
  const uint64_t moved = image.size() / kDiscSector;
  put_both_ways(image, r + 2, static_cast<uint32_t>(moved));
  put_both_ways(image, r + 10, static_cast<uint32_t>(half));
  image[r + 25] |= 0x80;
  // Inserting the second record and then erasing as many bytes of padding, now shifted to used +
  // length, keeps the directory sector at 2048 bytes. Every file's data therefore stays at its
  // offset before the first half is copied from lsn.
  image.insert(image.begin() + static_cast<long>(r + length), second.begin(), second.end());
  image.erase(image.begin() + static_cast<long>(used + length), image.begin() + static_cast<long>(used + 2 * length));
  const Bytes first(image.begin() + static_cast<long>(lsn * kDiscSector),
                    image.begin() + static_cast<long>(lsn * kDiscSector + half));
  test_support::append(image, first);
  return dir.write("multi.iso", image);
}

TEST(DiscMadeFind, Iso9660FileOfSeveralExtentsIsOneFile) {
  NEED_DISCS();
  TempDir dir;
  const std::string path = multi_extent_image(dir);
  auto folder = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  auto f = find(path, DiscFound::kDisc);
  EXPECT_EQ(f->kind, DiscKind::kImageIso9660);
  expect_same_files(*folder, *f);
  const DiscFile& vob = f->vts[1].file[kDiscSlotTitleVob];
  ASSERT_EQ(vob.extents, 2);
  // The first extent is the copy appended last, so it ends exactly at the image's end.
  EXPECT_EQ(vob.extent[0].offset + vob.extent[0].length, fs::file_size(path));
  auto vobs = std::make_unique<DiscVobs>();
  ASSERT_EQ(disc_vobs(*f, 1, DiscDomain::kTitle, *vobs), DiscVobsStatus::kParts);
  // Three parts: the two extents of VTS_01_1.VOB, then VTS_01_2.VOB.
  EXPECT_EQ(vobs->count, 3);
  Bytes expected = read_path(std::string(folder->root) + "/VTS_01_1.VOB");
  test_support::append(expected, read_path(std::string(folder->root) + "/VTS_01_2.VOB"));
  EXPECT_EQ(read_vobs(*vobs), expected);
  // Its place is that of its first extent.
  auto mat = mat_of(*f);
  const std::vector<Row> rows = all_rows(*f, *mat);
  bool placed = false;
  // With its first extent now past the other files, some row must name VTS_01_1.VOB.
  for (const Row& r : rows) placed = placed || r.file == "VTS_01_1.VOB";
  EXPECT_TRUE(placed) << text(rows);
}

// Little-endian read of n bytes.
uint64_t le(const Bytes& b, size_t at, int n) {
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + static_cast<size_t>(i)];
  return v;
}

void put_le32(Bytes& b, size_t at, uint64_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The UDF image with VTS_02_1.VOB in two extents: its file entry's one short allocation
// descriptor made two, the first half copied behind the image's end.
std::string udf_two_extents_image(const TempDir& dir) {
  Bytes image = read_path(discs() + "/pal_udf.iso");
  auto f = find(discs() + "/pal_udf.iso", DiscFound::kDisc);
  const DiscFile& vob = f->vts[2].file[kDiscSlotTitleVob];
  const uint64_t first = disc_first_sector(vob);
  const uint64_t half = vob.size / kDiscSector / 2 * kDiscSector;
  size_t fe = 0;
  // Each sector is tested for a UDF File Entry: tag identifier 261 at byte 0 and information
  // length at 56 equal to the file's size. Its allocation descriptors begin at 176 plus the
  // extended-attribute length at 168.
  for (size_t at = 0; at + kDiscSector <= image.size(); at += kDiscSector) {
    if (le(image, at, 2) != 261 || le(image, at + 56, 8) != vob.size) continue;
    const size_t ad = at + 176 + le(image, at + 168, 4);
    // Only an entry with short allocation descriptors (ICB flags at 34, low three bits 0) and
    // exactly one of them (descriptor length 8 at 172) covering the whole file is taken.
    if ((le(image, at + 34, 2) & 7) == 0 && le(image, at + 172, 4) == 8 && le(image, ad, 4) == vob.size) {
      fe = at;
      break;
    }
  }
  EXPECT_NE(fe, 0u);
  const size_t ad = fe + 176 + le(image, fe + 168, 4);
  const uint64_t pos = le(image, ad + 4, 4);
  // The descriptor's position is relative to the partition, so partition start = absolute first
  // sector − position. The same start turns the appended copy's absolute sector into a partition
  // position.
  const uint64_t part_start = first - pos;
  const uint64_t moved = image.size() / kDiscSector;
  // The descriptor length becomes 16, two short descriptors: half the bytes at the appended copy,
  // then the rest at the old place moved on by half.
  put_le32(image, fe + 172, 16);
  put_le32(image, ad, half);
  put_le32(image, ad + 4, moved - part_start);
  put_le32(image, ad + 8, vob.size - half);
  put_le32(image, ad + 12, pos + half / kDiscSector);
  const Bytes copy(image.begin() + static_cast<long>(first * kDiscSector),
                   image.begin() + static_cast<long>(first * kDiscSector + half));
  test_support::append(image, copy);
  return dir.write("two.iso", image);
}

TEST(DiscMadeFind, UdfFileOfTwoExtentsIsReadAcrossThem) {
  NEED_DISCS();
  TempDir dir;
  const std::string path = udf_two_extents_image(dir);
  auto folder = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  auto f = find(path, DiscFound::kDisc);
  EXPECT_EQ(f->kind, DiscKind::kImageUdf);
  expect_same_files(*folder, *f);
  const DiscFile& vob = f->vts[2].file[kDiscSlotTitleVob];
  ASSERT_EQ(vob.extents, 2);
  // The first extent is the appended copy, so it ends at the image's end.
  EXPECT_EQ(vob.extent[0].offset + vob.extent[0].length, fs::file_size(path));
  auto vobs = std::make_unique<DiscVobs>();
  ASSERT_EQ(disc_vobs(*f, 2, DiscDomain::kTitle, *vobs), DiscVobsStatus::kParts);
  EXPECT_EQ(vobs->count, 2);
  EXPECT_EQ(read_vobs(*vobs), read_path(std::string(folder->root) + "/VTS_02_1.VOB"));
  Bytes tail(1000);
  // Reading 1000 bytes from 500 before the first extent's end crosses into the second extent, and
  // must match the folder file at the same offset.
  EXPECT_EQ(disc_read_at(*f, vob, vob.extent[0].length - 500, tail.data(), tail.size()), 1000);
  const Bytes whole = read_path(std::string(folder->root) + "/VTS_02_1.VOB");
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + static_cast<long>(vob.extent[0].length - 500)));
}

// video_ts.ifo and VIDEO_TS.IFO are equal once upper-cased. 'V' (0x56) sorts before 'v' (0x76), so
// the 2048-byte VIDEO_TS.IFO is taken and not the 4096-byte one.
TEST(DiscFind, NamesEqualUpperCasedTakeTheFirstByByteOrder) {
  TempDir dir;
  dir.write("d/video_ts.ifo", test_support::filler(4096));
  dir.write("d/VIDEO_TS.IFO", test_support::filler(2048));
  dir.write("d/Vts_01_0.ifo", test_support::filler(2048));
  // VTS_01_1.IFO is not a name of the disc, but Vts_01_0.ifo is and gives set 1 its IFO.
  dir.write("d/VTS_01_1.IFO", test_support::filler(2048));  // not a name of the disc
  dir.write("d/VTS_01_3.VOB", {});
  dir.write("d/AUDIO_TS.IFO", {});
  auto f = find(dir.file("d"), DiscFound::kDisc);
  EXPECT_STREQ(f->vmg.file[kDiscSlotIfo].disk_name, "VIDEO_TS.IFO");
  EXPECT_EQ(f->vmg.file[kDiscSlotIfo].size, 2048u);
  EXPECT_STREQ(f->vts[1].file[kDiscSlotIfo].disk_name, "Vts_01_0.ifo");
  EXPECT_TRUE(f->vts[1].file[kDiscSlotTitleVob + 2].present);
  EXPECT_FALSE(f->vts[1].file[kDiscSlotTitleVob].present);
  EXPECT_EQ(f->highest_vts, 1);
  char path[kDiscPathMax];
  ASSERT_TRUE(disc_file_path(*f, f->vts[1].file[kDiscSlotIfo], path, sizeof path));
  EXPECT_EQ(std::string(path), dir.file("d/Vts_01_0.ifo"));
  auto vobs = std::make_unique<DiscVobs>();
  // VTS_01_3.VOB is present without VTS_01_1.VOB, so the title VOBS has a gap.
  EXPECT_EQ(disc_vobs(*f, 1, DiscDomain::kTitle, *vobs), DiscVobsStatus::kGap);
}

// ---- the rules ----

TEST(DiscMadeRules, NoRowOnTheMadeDiscs) {
  NEED_DISCS();
  // Each form is found and read on its own, and none of the five rules gives a row on any of them.
  for (const char* form : {"/pal/VIDEO_TS", "/pal_udf.iso", "/ntsc", "/ntsc_udf.iso"}) {
    auto f = find(discs() + form, DiscFound::kDisc);
    auto mat = mat_of(*f);
    EXPECT_EQ(text(all_rows(*f, *mat)), "") << form;
  }
}

TEST(DiscMadeRules, PureIso9660ImageAsGenisoimageLaysItOut) {
  NEED_DISCS();
  // Without -dvd-video the files are placed in name order: ifo-image finds what it finds, but
  // nothing else differs from the folder.
  auto f = find(discs() + "/pal_iso.iso", DiscFound::kDisc);
  auto mat = mat_of(*f);
  for (const Row& r : all_rows(*f, *mat)) EXPECT_EQ(r.rule, "ifo-image") << r;
}

// A copy of the PAL disc's folder to damage.
struct Copy {
  TempDir dir;
  std::string root;
  Copy() {
    root = dir.file("VIDEO_TS");
    fs::copy(discs() + "/pal/VIDEO_TS", root);
  }
  std::string file(const std::string& name) const { return root + "/" + name; }
  std::vector<Row> rows(const DiscMat* mat = nullptr) const {
    auto f = find(root, DiscFound::kDisc);
    auto own = mat_of(*f);
    return all_rows(*f, mat != nullptr ? *mat : *own);
  }
};

TEST(DiscMadeRules, BupChangedAtOneByte) {
  NEED_DISCS();
  Copy c;
  Bytes bup = read_path(c.file("VTS_01_0.BUP"));
  bup[1234] ^= 0x40;
  c.dir.write("VIDEO_TS/VTS_01_0.BUP", bup);
  // The offset and the amount both give the first byte where the BUP and the IFO differ, 1234.
  EXPECT_EQ(text(c.rows()), "ifo-bup,1,VTS_01_0.BUP,1234,,1234\n");
}

TEST(DiscMadeRules, BupShorterOrLonger) {
  NEED_DISCS();
  Copy c;
  const uint64_t size = fs::file_size(c.file("VIDEO_TS.BUP"));
  fs::resize_file(c.file("VIDEO_TS.BUP"), size - 2048);
  const std::vector<Row> rows = c.rows();
  // Only the first row is compared, since a shorter BUP can make the other rules report too. The
  // offset and the amount are both the point where the shorter file ends: the BUP's new size here,
  // and the IFO's size once the BUP is 10 bytes longer.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(text({rows[0]}), "ifo-bup,0,VIDEO_TS.BUP," + std::to_string(size - 2048) + ",," +
                                 std::to_string(size - 2048) + "\n");
  Bytes bup = read_path(c.file("VIDEO_TS.IFO"));
  bup.resize(bup.size() + 10, 0);
  c.dir.write("VIDEO_TS/VIDEO_TS.BUP", bup);
  EXPECT_EQ(text({c.rows()[0]}), "ifo-bup,0,VIDEO_TS.BUP," + std::to_string(size) + ",," + std::to_string(size) + "\n");
}

TEST(DiscMadeRules, BupMissing) {
  NEED_DISCS();
  Copy c;
  fs::remove(c.file("VTS_02_0.BUP"));
  // Its size taken as the IFO's: the set's sizes still hold.
  EXPECT_EQ(text(c.rows()), "ifo-bup,2,VTS_02_0.BUP,,,0\n");
}

TEST(DiscMadeRules, VobOverOneGibibyte) {
  NEED_DISCS();
  Copy c;
  // 1073741825 is kDiscVobMaxBytes + 1. Setting the size to exactly kDiscVobMaxBytes must give no
  // row, so the limit itself is allowed.
  fs::resize_file(c.file("VTS_02_1.VOB"), kDiscVobMaxBytes + 1);  // sparse
  std::vector<Row> size_rows;
  for (const Row& r : c.rows()) {
    if (r.rule == "ifo-vob-size") size_rows.push_back(r);
  }
  EXPECT_EQ(text(size_rows), "ifo-vob-size,2,VTS_02_1.VOB,,,1073741825\n");
  fs::resize_file(c.file("VTS_02_1.VOB"), kDiscVobMaxBytes);
  for (const Row& r : c.rows()) EXPECT_NE(r.rule, "ifo-vob-size") << r;
}

TEST(DiscMadeRules, TitleVobNotWholeSectorsBeforeTheLast) {
  NEED_DISCS();
  Copy c;
  const uint64_t size = fs::file_size(c.file("VTS_01_1.VOB"));
  fs::resize_file(c.file("VTS_01_1.VOB"), size + 100);
  const uint64_t last = fs::file_size(c.file("VTS_01_2.VOB"));
  // The VOBS's sectors are over its bytes as a whole: one more unless the last file's cut
  // ends within 1948 bytes of a sector's end.
  const int64_t more = static_cast<int64_t>(disc_sectors(size + 100 + last) - disc_sectors(size + last));
  std::string expected = "ifo-vob-size,1,VTS_01_1.VOB,,," + std::to_string(size + 100) + "\n";
  if (more != 0) expected += "ifo-set-size,1,VTS_01_0.IFO,12,VTSI_MAT," + std::to_string(-more) + "\n";
  EXPECT_EQ(text(c.rows()), expected);
  // The last title VOB may end inside a sector.
  fs::resize_file(c.file("VTS_01_1.VOB"), size);
  for (const Row& r : c.rows()) EXPECT_NE(r.rule, "ifo-vob-size") << r;
}

TEST(DiscMadeRules, FilesNoTableUsesAndFilesAbsent) {
  NEED_DISCS();
  Copy c;
  fs::copy_file(c.file("VTS_02_0.IFO"), c.file("VTS_03_0.IFO"));
  fs::copy_file(c.file("VTS_02_1.VOB"), c.file("VTS_03_1.VOB"));
  fs::copy_file(c.file("VTS_02_0.BUP"), c.file("VTS_03_0.BUP"));
  fs::copy_file(c.file("VTS_02_1.VOB"), c.file("VTS_00_1.VOB"));
  // Sets beyond the two in the MAT, and a file numbered 00, are reported with no offset and amount
  // 0, in order of vts and then name.
  EXPECT_EQ(text(c.rows()),
            "ifo-files,0,VTS_00_1.VOB,,,0\n"
            "ifo-files,3,VTS_03_0.BUP,,,0\n"
            "ifo-files,3,VTS_03_0.IFO,,,0\n"
            "ifo-files,3,VTS_03_1.VOB,,,0\n");
  fs::remove(c.file("VTS_00_1.VOB"));
  fs::remove(c.file("VTS_03_0.IFO"));
  fs::remove(c.file("VTS_03_0.BUP"));
  fs::remove(c.file("VTS_03_1.VOB"));
  // A title VOB missing below the highest: the title VOBS is not read, so neither are the
  // set sizes that need it; the image rule has nothing to say on a folder.
  fs::rename(c.file("VTS_01_1.VOB"), c.dir.file("aside.vob"));
  EXPECT_EQ(text(c.rows()), "ifo-files,1,VTS_01_1.VOB,,,0\n");
  fs::rename(c.dir.file("aside.vob"), c.file("VTS_01_1.VOB"));
  // The menu VOB the MAT asks for, and the IFO.
  fs::remove(c.file("VTS_01_0.VOB"));
  fs::remove(c.file("VIDEO_TS.IFO"));
  const std::string rows = text(c.rows());
  EXPECT_NE(rows.find("ifo-files,0,VIDEO_TS.IFO,,,0\n"), std::string::npos) << rows;
  EXPECT_NE(rows.find("ifo-files,1,VTS_01_0.VOB,,,0\n"), std::string::npos) << rows;
}

// Only the MAT in memory is changed, never the files. On the image, sector places are also
// compared with where the files really lie, so ifo-image rows are added. Offsets 12, 192 and 196
// are the MAT fields at 0x0C, 0xC0 and 0xC4.
TEST(DiscMadeRules, SetSizesOffByOne) {
  NEED_DISCS();
  for (const char* form : {"/pal/VIDEO_TS", "/pal_udf.iso"}) {
    auto f = find(discs() + form, DiscFound::kDisc);
    const bool image = f->kind != DiscKind::kFolder;
    auto mat = mat_of(*f);
    ASSERT_EQ(mat->title_sets, 2);
    ASSERT_EQ(mat->titles, 3);  // two titles in set 1, one in set 2
    // (e) and, for the titles of set 2, (f); in an image the BUP and set 2's IFO are expected a
    // sector further on.
    mat->vts[1].last_sector += 1;
    std::string expected =
        "ifo-set-size,0,VIDEO_TS.IFO," + std::to_string(mat->title[2].offset) + ",TT_SRPT 3,-1\n";
    expected += "ifo-set-size,1,VTS_01_0.IFO,12,VTSI_MAT,1\n";
    if (image) expected += "ifo-image,1,VTS_01_0.BUP,,,-1\n";
    if (image) expected += "ifo-image,2,VTS_02_0.IFO,,,-1\n";
    EXPECT_EQ(text(all_rows(*f, *mat)), expected) << form;
    mat->vts[1].last_sector -= 1;
    // (c) and (d).
    mat->vts[1].menu_start += 1;
    mat->vts[1].title_start -= 1;
    expected = "ifo-set-size,1,VTS_01_0.IFO,192,VTSI_MAT,1\nifo-set-size,1,VTS_01_0.IFO,196,VTSI_MAT,-1\n";
    if (image) expected += "ifo-image,1,VTS_01_0.VOB,,,-1\nifo-image,1,VTS_01_1.VOB,,,1\nifo-image,1,VTS_01_2.VOB,,,1\n";
    EXPECT_EQ(text(all_rows(*f, *mat)), expected) << form;
    mat->vts[1].menu_start -= 1;
    mat->vts[1].title_start += 1;
    // (a) and (b): the VMGM_VOBS a sector late, the VMG too small for its BUP.
    mat->vmg.menu_start += 1;
    const uint64_t vmgi = disc_sectors(f->vmg.file[kDiscSlotIfo].size);
    const uint64_t vob = disc_sectors(f->vmg.file[kDiscSlotMenuVob].size);
    const uint32_t last = mat->vmg.last_sector;
    // The VMG's last sector is IFO + menu VOB + BUP − 1. Setting it to that sum − 2 makes it one
    // short; for example, with a 12-sector IFO and a 20-sector VOB, 43 is expected and 42 is set.
    mat->vmg.last_sector = static_cast<uint32_t>(vmgi + vob + vmgi - 2);  // one sector short
    const DiscMat& m = *mat;
    const std::vector<Row> rows = all_rows(*f, m);
    ASSERT_GE(rows.size(), 2u);
    // Only the first two rows are compared, since the image can add ifo-image rows after them.
    EXPECT_EQ(text({rows[0], rows[1]}),
              "ifo-set-size,0,VIDEO_TS.IFO,192,VMGI_MAT,1\nifo-set-size,0,VIDEO_TS.IFO,12,VMGI_MAT,-1\n");
    mat->vmg.last_sector = last;
    mat->vmg.menu_start -= 1;
    // With every change undone, no row is left.
    EXPECT_EQ(text(all_rows(*f, *mat)), "") << form;
  }
}

TEST(DiscMadeRules, NumberOfTitleSetsWhenTheVmgIsNotRead) {
  NEED_DISCS();
  auto f = find(discs() + "/pal/VIDEO_TS", DiscFound::kDisc);
  EXPECT_EQ(disc_title_sets(*f, false, 2), 2);
  EXPECT_EQ(disc_title_sets(*f, true, 0), 2);
  EXPECT_EQ(disc_title_sets(*f, true, 100), 2);
  EXPECT_EQ(disc_title_sets(*f, true, 1), 1);
  DiscMat mat;
  mat.title_sets = 2;
  // disc_set_start needs every set before the asked one to have been read: the VMG for set 1, and
  // set 1 for set 2.
  uint64_t s = 0;
  EXPECT_FALSE(disc_set_start(mat, 1, &s));  // the VMG not read
  mat.vmg.read = true;
  mat.vmg.last_sector = 31;
  ASSERT_TRUE(disc_set_start(mat, 1, &s));
  // Set 1 starts right after the VMG's last sector: 31 + 1 = 32.
  EXPECT_EQ(s, 32u);
  EXPECT_FALSE(disc_set_start(mat, 2, &s));  // set 1 not read
  mat.vts[1].read = true;
  mat.vts[1].last_sector = 677;
  ASSERT_TRUE(disc_set_start(mat, 2, &s));
  // Set 2 starts after set 1's last sector, counted from set 1's start: 32 + 677 + 1 = 710.
  EXPECT_EQ(s, 710u);
  // Set 3 is beyond the two title sets, so it has no start.
  EXPECT_FALSE(disc_set_start(mat, 3, &s));
}

}  // namespace
