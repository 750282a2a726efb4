// A stream cut into several files, and files read by extents, against the whole file: the bit
// reader delivers the same bits, the decoders' walk the same records, read_at the same bytes,
// and every stream offset goes back to the right file and offset. And the failures: a file
// that cannot be opened or read is the one named.
#include "source/source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "bitstream/bit_reader.h"
#include "driver/driver.h"
#include "report/output.h"
#include "state/analysis_state.h"
#include "support/temp_files.h"

namespace {

using test_support::Bytes;
using test_support::TempDir;

// The input block size as an unsigned 64-bit value, so cut points such as kBlock - 1 or 2 * kBlock
// and comparisons with byte counts all stay in one unsigned type.
constexpr uint64_t kBlock = static_cast<uint64_t>(kBlockSize);

// Reads the file in 64 KiB chunks. A file that cannot be opened gives an empty result, and the
// size check in SetUp then fails on it.
Bytes read_file(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t chunk[65536];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(f);
  return bytes;
}

// Two copies of a DVD sample, one behind the other: 3.2 MB without an end code, so that the
// walk runs over three blocks.
const Bytes& whole_stream() {
  // Built once per process, on the first call, so the sample is read only when a test needs it.
  // The copy behind the first doubles the sample.
  static const Bytes bytes = [] {
    const Bytes one = read_file(std::string(PSSIFT_TEST_DATA) + "/samples/mpeg2_ffmpeg_dvd_multi.vob");
    Bytes two = one;
    test_support::append(two, one);
    return two;
  }();
  return bytes;
}

// ---- what the decoders' walk hands an observer ----

struct Seen {
  // 'P' for a pack, 'S' for a system header, 'K' for a packet and 'D' for a payload, as set by the
  // four observer callbacks below.
  char kind;
  uint64_t offset;
  uint32_t detail;  // stream id, or payload size
  // Only 'D' records hash their bytes: 'P' records put the SCR here, 'K' records the PTS, and 'S'
  // records 0.
  uint64_t hash;    // of the payload bytes
  // The defaulted comparison checks all four fields, so two records match only if kind, offset,
  // detail and hash all agree.
  bool operator==(const Seen&) const = default;
};

struct Walk {
  std::vector<Seen> seen;
  // The reader's bit position once walk_stream returns; the tests expect eight times the stream's
  // byte count.
  uint64_t end_position = 0;
};

// Each byte in turn is mixed in by XOR and a 64-bit multiply, so payloads of one size but with
// other bytes or another order almost surely differ.
uint64_t hash_bytes(const uint8_t* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

// Each callback reaches the Walk through the observer's context pointer and appends one record.
// Payload records carry offset 0, so only their size and hash tell them apart.
void seen_pack(void* context, const AnalysisState& state) {
  static_cast<Walk*>(context)->seen.push_back({'P', state.records.pack.offset, 0, state.records.pack.scr});
}
void seen_system_header(void* context, const AnalysisState& state) {
  static_cast<Walk*>(context)->seen.push_back({'S', state.records.system_header.offset, 0, 0});
}
void seen_packet(void* context, const AnalysisState& state) {
  const PacketRecord& p = state.records.packet;
  static_cast<Walk*>(context)->seen.push_back({'K', p.offset, p.stream_id, p.pts});
}
void seen_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  static_cast<Walk*>(context)->seen.push_back({'D', 0, static_cast<uint32_t>(size), hash_bytes(data, size)});
}

// Opens the paths as one stream and runs the decoders' walk with the recording observer. It then
// notes where the reader stopped and closes it.
Walk walk_files(const std::vector<std::string>& paths) {
  Walk walk;
  // The observer and walk live on this frame and are reached through state->observer, so they must
  // outlive walk_stream.
  const Observer observer{&walk, seen_pack, seen_system_header, seen_packet, seen_payload};
  // The state goes on the heap because it holds the large input block.
  auto state = std::make_unique<AnalysisState>();
  state->verbose_level = 0;
  state->observer = &observer;
  std::vector<const char*> texts;
  // texts holds pointers into the strings of paths, which stay alive for the whole call.
  for (const std::string& p : paths) texts.push_back(p.c_str());
  // The value open_stream_files returns is passed on to walk_stream unchanged.
  const uint32_t first = open_stream_files(*state, texts.data(), static_cast<int>(texts.size()));
  walk_stream(*state, first);
  walk.end_position = bit_position(state->reader);
  close_input(state->reader);
  return walk;
}

// ---- a stream cut into files ----

// Cut points: byte offsets in the whole stream, ascending; a repeated point makes an empty
// file, 0 an empty first file, the stream's size an empty last one.
struct CutCase {
  const char* name;
  std::vector<uint64_t> cuts;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

struct CutFiles {
  std::vector<std::string> paths;
  std::vector<uint64_t> starts;  // of each file in the stream
  std::vector<uint64_t> sizes;
};

// Writes cuts.size() + 1 files: file i holds the bytes from the previous end up to ends[i], and
// the last file ends at the stream's size. For example, cuts {kBlock, kBlock} give part0 with
// kBlock bytes, an empty part1 and part2 with the rest. The cuts must be ascending and no larger
// than the size, or an iterator range runs backwards.
CutFiles write_cut(const TempDir& dir, const Bytes& data, const std::vector<uint64_t>& cuts) {
  CutFiles files;
  uint64_t from = 0;
  std::vector<uint64_t> ends = cuts;
  ends.push_back(data.size());
  for (size_t i = 0; i < ends.size(); ++i) {
    const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(from),
                      data.begin() + static_cast<std::ptrdiff_t>(ends[i]));
    files.paths.push_back(dir.write("part" + std::to_string(i) + ".vob", piece));
    files.starts.push_back(from);
    files.sizes.push_back(ends[i] - from);
    from = ends[i];
  }
  return files;
}

// Offsets inside the first pack header and the first PES header with a PTS behind 1.5 MB, from
// the walk of the whole stream.
uint64_t pack_header_cut() {
  // Walks the whole stream once and takes the first pack that starts beyond 1,500,000 bytes; 6
  // bytes past its start places the cut inside its header. A result of 0 means no such pack was
  // found, which SetUp rejects.
  static const uint64_t cut = [] {
    TempDir dir;
    const Walk w = walk_files({dir.write("whole.vob", whole_stream())});
    for (const Seen& s : w.seen) {
      if (s.kind == 'P' && s.offset > 1500000) return s.offset + 6;
    }
    return uint64_t{0};
  }();
  return cut;
}

uint64_t pes_header_cut() {
  static const uint64_t cut = [] {
    TempDir dir;
    const Walk w = walk_files({dir.write("whole.vob", whole_stream())});
    // 'K' records carry the PTS in hash, so a nonzero value selects a packet with a PTS. The cut
    // at 10 bytes past its offset falls inside its PES header.
    for (const Seen& s : w.seen) {
      if (s.kind == 'K' && s.offset > 1600000 && s.hash != 0) return s.offset + 10;
    }
    return uint64_t{0};
  }();
  return cut;
}

// Cut points that depend on the stream, resolved when a test runs (not when the tests are
// listed, which every test's process does).
constexpr uint64_t kInPackHeader = UINT64_MAX;
// The three sentinels sit at the top of the uint64_t range, past any real offset, and resolved()
// replaces them with the stream-dependent values.
constexpr uint64_t kInPesHeader = UINT64_MAX - 1;
constexpr uint64_t kAtTheEnd = UINT64_MAX - 2;

// Takes the list by value and replaces each sentinel in place. The result stays ascending only if
// each sentinel stands where its offset falls, and SetUp checks that.
std::vector<uint64_t> resolved(std::vector<uint64_t> cuts) {
  for (uint64_t& c : cuts) {
    if (c == kInPackHeader) c = pack_header_cut();
    if (c == kInPesHeader) c = pes_header_cut();
    if (c == kAtTheEnd) c = whole_stream().size();
  }
  return cuts;
}

// write_cut turns each case into files. A cut repeated n times makes n - 1 empty files at that
// point. For example, tiny_files gives one-byte files at 7 and 8, a four-byte file at 9, an empty
// file at kBlock + 3 and a two-byte file after it.
const CutCase kCutCases[] = {
    {"at_the_block_end", {kBlock}},
    {"one_byte_before_the_block_end", {kBlock - 1}},
    {"one_byte_after_the_block_end", {kBlock + 1}},
    {"two_bytes_before_the_block_end", {kBlock - 2}},
    {"at_the_second_block_end", {2 * kBlock}},
    {"empty_file_at_the_block_end", {kBlock, kBlock}},
    {"empty_files_before_the_block_end", {kBlock - 2, kBlock - 2, kBlock - 2}},
    {"one_byte_file_behind_the_block_end", {kBlock + 1, kBlock + 2}},
    {"one_byte_file_at_the_block_end", {kBlock - 1, kBlock}},
    {"pack_header_and_pes_header", {kInPackHeader, kInPesHeader}},
    {"block_end_and_pes_header", {kBlock - 1, kInPesHeader}},
    {"empty_first_and_last", {0, kInPackHeader, kAtTheEnd}},
    {"tiny_files", {7, 8, 9, 13, kBlock + 3, kBlock + 3, kBlock + 5}},
};

class SourceCutTest : public ::testing::TestWithParam<CutCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // The stream must be longer than three blocks, so that every block end added by points() lies
    // inside it.
    ASSERT_GT(whole_stream().size(), 3 * kBlock);
    // Both stream-dependent cuts must have been found, or resolved() would turn their sentinels
    // into 0.
    ASSERT_NE(pack_header_cut(), 0u);
    ASSERT_NE(pes_header_cut(), 0u);
    whole_path_ = dir_.write("whole.vob", whole_stream());
    cuts_ = resolved(GetParam().cuts);
    // write_cut needs ascending cuts, so a resolved sentinel out of order stops the test here.
    ASSERT_TRUE(std::is_sorted(cuts_.begin(), cuts_.end()));
    files_ = write_cut(dir_, whole_stream(), cuts_);
    // texts_ points into files_.paths, which is not changed after this, so the pointers stay valid
    // for the whole test.
    for (const std::string& p : files_.paths) texts_.push_back(p.c_str());
  }

  // The offsets around which the readers are compared: the cuts and the block ends.
  std::vector<uint64_t> points() const {
    // For example, cuts {kBlock - 1, kBlock} give {kBlock - 1, kBlock, 2 * kBlock, 3 * kBlock}.
    // Duplicates are dropped, so each point is visited once.
    std::vector<uint64_t> at = cuts_;
    at.push_back(kBlock);
    at.push_back(2 * kBlock);
    at.push_back(3 * kBlock);
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
  }

  // Both readers share out_. The cut reader gets every file, empty ones included.
  void open_both(BitReader& whole, BitReader& cut) {
    open_input(whole, whole_path_.c_str(), out_);
    open_input_files(cut, texts_.data(), static_cast<int>(texts_.size()), out_);
  }

  TempDir dir_;
  std::string whole_path_;
  std::vector<uint64_t> cuts_;
  CutFiles files_;
  std::vector<const char*> texts_;
  Output out_;
};

// Stops the test at once when the two readers differ in bit position or end state. The do-while
// lets the macro stand as one statement.
#define EXPECT_SAME_READERS(whole, cut, what)                                  \
  do {                                                                        \
    ASSERT_EQ(bit_position(whole), bit_position(cut)) << (what);              \
    ASSERT_EQ(at_end(whole), at_end(cut)) << (what);                          \
  } while (0)

TEST_P(SourceCutTest, LookAheadAndReadsAroundEveryCutAndBlockEnd) {
  auto whole = std::make_unique<BitReader>();
  auto cut = std::make_unique<BitReader>();
  open_both(*whole, *cut);
  for (const uint64_t point : points()) {
    // Starts 6 bytes before the point, or at 0 for points below 7, so the unsigned subtraction
    // cannot wrap.
    const uint64_t from = point > 6 ? point - 6 : 0;
    const uint64_t here = bit_position(*whole) / 8;
    // Only skips forward. Each point's reads consume 16 bytes, so for close points the reader may
    // already be past from, and the loop then starts where it is.
    if (from > here) {
      skip_bytes(*whole, static_cast<int64_t>(from - here));
      skip_bytes(*cut, static_cast<int64_t>(from - here));
    }
    // Byte by byte over the point, every look-ahead at each step, then a 3-bit step so that
    // the look-aheads also start inside a byte.
    for (int step = 0; step < 12; ++step) {
      const std::string what = "at byte " + std::to_string(bit_position(*whole) / 8) +
                               ", point " + std::to_string(point);
      // Peeks of 1 to 32 bits look up to four bytes ahead. Starting 6 bytes early, they reach
      // across the point before the reads do.
      for (int n = 1; n <= 32; ++n) ASSERT_EQ(peek_bits(*whole, n), peek_bits(*cut, n)) << what << " n " << n;
      ASSERT_EQ(get_bits(*whole, 8), get_bits(*cut, 8)) << what;
      EXPECT_SAME_READERS(*whole, *cut, what);
    }
    // 3 bits and then 29 bits make 32, which puts the readers back on a byte boundary for the next
    // point. The peeks in between start at bit 3 of a byte.
    ASSERT_EQ(get_bits(*whole, 3), get_bits(*cut, 3));
    for (int n = 1; n <= 32; ++n) ASSERT_EQ(peek_bits(*whole, n), peek_bits(*cut, n));
    ASSERT_EQ(get_bits(*whole, 29), get_bits(*cut, 29));
    EXPECT_SAME_READERS(*whole, *cut, "after the unaligned reads");
  }
  close_input(*whole);
  close_input(*cut);
}

TEST_P(SourceCutTest, MixedReadsDeliverTheSameBits) {
  auto whole = std::make_unique<BitReader>();
  auto cut = std::make_unique<BitReader>();
  open_both(*whole, *cut);
  // A fixed seed gives the same sequence of operations on every run, so a failing step number can
  // be reproduced.
  std::mt19937 random(20240611u);
  int steps = 0;
  // Only the whole reader's end is tested in the loop. Afterwards the cut reader must also be at
  // its end, at the same bit count.
  while (!at_end(*whole)) {
    const std::string what = "step " + std::to_string(steps) + " at bit " + std::to_string(bit_position(*whole));
    switch (random() % 8) {
      case 0: {
        const int n = 1 + static_cast<int>(random() % 32);
        ASSERT_EQ(get_bits(*whole, n), get_bits(*cut, n)) << what;
        break;
      }
      case 1: {
        const int n = 1 + static_cast<int>(random() % 56);
        ASSERT_EQ(get_bits_long(*whole, n), get_bits_long(*cut, n)) << what;
        break;
      }
      case 2: {
        const int n = 1 + static_cast<int>(random() % 32);
        ASSERT_EQ(peek_bits(*whole, n), peek_bits(*cut, n)) << what;
        break;
      }
      case 3:
        ASSERT_EQ(get_bit(*whole), get_bit(*cut)) << what;
        break;
      case 4:
        ASSERT_EQ(next_start_code_prefix(*whole), next_start_code_prefix(*cut)) << what;
        break;
      case 5: {
        const int64_t n = static_cast<int64_t>(random() % 50000);
        skip_bytes(*whole, n);
        skip_bytes(*cut, n);
        break;
      }
      case 6: {
        const int64_t n = static_cast<int64_t>(random() % 3000);
        skip_bytes_exact(*whole, n);
        skip_bytes_exact(*cut, n);
        break;
      }
      default:
        ASSERT_EQ(next_start_code(*whole, 0x1BA, 32), next_start_code(*cut, 0x1BA, 32)) << what;
        break;
    }
    EXPECT_SAME_READERS(*whole, *cut, what);
    ++steps;
  }
  EXPECT_TRUE(at_end(*cut));
  // Skips that run past the end must leave the cut reader exactly at the stream's end, at eight
  // bits per byte.
  EXPECT_EQ(bit_position(*cut), 8 * whole_stream().size());
  close_input(*whole);
  close_input(*cut);
}

TEST_P(SourceCutTest, EveryByteInOrderThroughStartCodeSearches) {
  auto whole = std::make_unique<BitReader>();
  auto cut = std::make_unique<BitReader>();
  open_both(*whole, *cut);
  uint64_t found = 0;
  for (;;) {
    // Both readers search from the same place. The byte read after each found prefix moves them
    // on, so the next search looks further.
    const bool a = next_start_code_prefix(*whole);
    const bool b = next_start_code_prefix(*cut);
    ASSERT_EQ(a, b);
    EXPECT_SAME_READERS(*whole, *cut, "start code " + std::to_string(found));
    if (!a) break;
    ASSERT_EQ(get_bits(*whole, 8), get_bits(*cut, 8));
    ++found;
  }
  // More than 1000 hits shows that the search ran through the stream and did not end early.
  EXPECT_GT(found, 1000u);
  close_input(*whole);
  close_input(*cut);
}

TEST_P(SourceCutTest, TheWalkGivesTheSameRecords) {
  const Walk whole = walk_files({whole_path_});
  const Walk cut = walk_files(files_.paths);
  // The whole walk must see many records, or the comparison below would prove little.
  ASSERT_GT(whole.seen.size(), 1000u);
  EXPECT_EQ(whole.end_position, 8 * whole_stream().size());
  EXPECT_EQ(cut.end_position, whole.end_position);
  // The counts are compared first, so the loop's indexes into cut.seen stay in range.
  ASSERT_EQ(cut.seen.size(), whole.seen.size());
  for (size_t i = 0; i < whole.seen.size(); ++i) {
    ASSERT_EQ(cut.seen[i], whole.seen[i]) << "record " << i << " kind " << whole.seen[i].kind
                                          << " offset " << whole.seen[i].offset;
  }
}

// The file and offset in it of a stream offset, from the cut's own table: the file that holds
// the byte, empty files held none.
bool expected_location(const CutFiles& files, uint64_t offset, int* part, uint64_t* in_file) {
  // Checks every file in order. An empty file has size 0, so offset - start < 0 never holds and
  // the file is passed over. For example, with starts {0, kBlock, kBlock} and sizes {kBlock, 0,
  // n}, offset kBlock lands in file 2 at 0. The >= test comes first, so the subtraction cannot
  // wrap, and an offset at or past the stream's size matches no file.
  for (size_t i = 0; i < files.sizes.size(); ++i) {
    if (offset >= files.starts[i] && offset - files.starts[i] < files.sizes[i]) {
      *part = static_cast<int>(i);
      *in_file = offset - files.starts[i];
      return true;
    }
  }
  return false;
}

// For each point, reads 18 bytes starting 9 before it and compares them with the whole stream. It
// then locates each offset of that window and checks the file index, the offset in the file and
// the path against expected_location.
void expect_read_at_and_locate(const Source& s, const CutFiles& files, const std::vector<uint64_t>& points,
                               const std::string& when) {
  const Bytes& data = whole_stream();
  const uint64_t size = data.size();
  for (const uint64_t point : points) {
    const uint64_t from = point > 9 ? point - 9 : 0;
    uint8_t buf[18] = {};
    // Points never exceed the stream's size, so size - from cannot wrap. Near the end fewer bytes
    // come back: a point at the size reads from size - 9 and gets 9 bytes.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(18, size - from));
    ASSERT_EQ(source_read_at(s, from, buf, sizeof buf), want) << when << " at " << from;
    ASSERT_TRUE(std::equal(buf, buf + want, data.begin() + static_cast<std::ptrdiff_t>(from)))
        << when << " at " << from;
    // The window's offsets run up to the size itself, where source_locate must report false, as
    // expected_location does.
    for (uint64_t at = from; at < from + 18 && at <= size; ++at) {
      int part = -1;
      uint64_t in_file = 0;
      int want_part = -1;
      uint64_t want_in_file = 0;
      const bool expected = expected_location(files, at, &want_part, &want_in_file);
      ASSERT_EQ(source_locate(s, at, &part, &in_file), expected) << when << " at " << at;
      if (!expected) continue;
      ASSERT_EQ(part, want_part) << when << " at " << at;
      ASSERT_EQ(in_file, want_in_file) << when << " at " << at;
      EXPECT_STREQ(source_part_path(s, part), files.paths[static_cast<size_t>(part)].c_str());
    }
  }
  // The whole stream in one read, and reads at and beyond its end.
  Bytes all(size + 10);
  // A buffer 10 bytes larger than the stream still returns exactly the stream's size.
  ASSERT_EQ(source_read_at(s, 0, all.data(), all.size()), size) << when;
  ASSERT_TRUE(std::equal(data.begin(), data.end(), all.begin())) << when;
  uint8_t tail[10];
  // Three bytes remain from size - 3, and none at or past the size.
  EXPECT_EQ(source_read_at(s, size - 3, tail, sizeof tail), 3u) << when;
  EXPECT_EQ(source_read_at(s, size, tail, sizeof tail), 0u) << when;
  EXPECT_EQ(source_read_at(s, size + 100, tail, sizeof tail), 0u) << when;
  int part = -1;
  uint64_t in_file = 0;
  EXPECT_FALSE(source_locate(s, size, &part, &in_file)) << when;
}

TEST_P(SourceCutTest, ReadAtAndLocateAcrossEveryCut) {
  auto cut = std::make_unique<BitReader>();
  open_input_files(*cut, texts_.data(), static_cast<int>(texts_.size()), out_);
  // The part count includes empty files, one part per path.
  ASSERT_EQ(source_part_count(cut->source), static_cast<int>(files_.paths.size()));
  // read_at and locate must answer the same whatever the reader has consumed; this first round
  // runs with only the first block read in.
  expect_read_at_and_locate(cut->source, files_, points(), "after the first block");
  // Half way, where the bytes of the part being read have come in part.
  skip_bytes(*cut, static_cast<int64_t>(whole_stream().size() / 2));
  expect_read_at_and_locate(cut->source, files_, points(), "half way");
  // Skipping a whole stream's length from the middle runs past the end, so the last round runs in
  // the end state.
  skip_bytes(*cut, static_cast<int64_t>(whole_stream().size()));
  ASSERT_TRUE(at_end(*cut));
  expect_read_at_and_locate(cut->source, files_, points(), "at the end");
  close_input(*cut);
}

// Each instance is named after its case's name, which the failure output then shows.
INSTANTIATE_TEST_SUITE_P(source, SourceCutTest, ::testing::ValuesIn(kCutCases),
                         [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

// ---- extents ----

class SourceExtentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // kBlock + 50000 bytes, so extents can lie on both sides of the first block end.
    data_ = test_support::filler(kBlock + 50000, 7);
    path_ = dir_.write("image.iso", data_);
  }

  // Every byte the reader delivers, by get_bits(8), until the end.
  static Bytes read_all(BitReader& r) {
    Bytes bytes;
    while (!at_end(r)) {
      const uint64_t before = bit_position(r);
      const uint32_t b = get_bits(r, 8);
      // A get_bits that does not move the position adds nothing, so the result holds only the
      // bytes actually delivered.
      if (bit_position(r) > before) bytes.push_back(static_cast<uint8_t>(b));
    }
    return bytes;
  }

  TempDir dir_;
  Bytes data_;
  std::string path_;
  Output out_;
};

TEST_F(SourceExtentTest, ExtentsOfOneFileInAnotherOrder) {
  // The file's second half, then its first half: both parts name the same file.
  const uint64_t half = data_.size() / 2 + 3;
  // Part 0 runs from half to the file's end and part 1 holds the first half bytes, so the stream
  // is as long as the file.
  const SourcePartSpec parts[] = {{path_.c_str(), half, kSourceToEnd}, {path_.c_str(), 0, half}};
  auto r = std::make_unique<BitReader>();
  open_input_parts(*r, parts, 2, out_);
  Bytes want(data_.begin() + static_cast<std::ptrdiff_t>(half), data_.end());
  want.insert(want.end(), data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(half));
  // Before any byte is consumed: located and read back by the files' sizes.
  int part = -1;
  uint64_t in_file = 0;
  // second is the length of part 0. Stream offset second - 1 is the file's last byte, and second
  // is file offset 0 of part 1.
  const uint64_t second = data_.size() - half;
  ASSERT_TRUE(source_locate(r->source, second - 1, &part, &in_file));
  EXPECT_EQ(part, 0);
  EXPECT_EQ(in_file, data_.size() - 1);
  ASSERT_TRUE(source_locate(r->source, second, &part, &in_file));
  EXPECT_EQ(part, 1);
  EXPECT_EQ(in_file, 0u);
  // Ten bytes into part 1 is file offset 10.
  ASSERT_TRUE(source_locate(r->source, second + 10, &part, &in_file));
  EXPECT_EQ(in_file, 10u);
  Bytes back(want.size());
  ASSERT_EQ(source_read_at(r->source, 0, back.data(), back.size()), want.size());
  EXPECT_EQ(back, want);
  // Reading everything after the read_at checks shows that the bit reader still delivers the
  // stream from its first byte.
  const Bytes got = read_all(*r);
  EXPECT_EQ(got, want);
  close_input(*r);
}

TEST_F(SourceExtentTest, ExtentsAcrossTheBlockEndWithEmptyAndOverlongOnes) {
  // kBlock - 1 bytes from 10 on, an empty extent, 2 bytes from kBlock + 100, then an extent
  // longer than what the file has behind its offset: it ends at the file's end. The first
  // block ends inside the third part, its look-ahead runs into the fourth.
  const SourcePartSpec parts[] = {{path_.c_str(), 10, kBlock - 1},
                                  {path_.c_str(), 500, 0},
                                  {path_.c_str(), kBlock + 100, 2},
                                  {path_.c_str(), kBlock + 4990, 1000000}};
  auto r = std::make_unique<BitReader>();
  open_input_parts(*r, parts, 4, out_);
  // want joins parts 0, 2 and 3 in order. The empty part 1 adds nothing, and part 3 stops at the
  // file's end, not a million bytes later.
  Bytes want(data_.begin() + 10, data_.begin() + static_cast<std::ptrdiff_t>(kBlock + 9));
  want.insert(want.end(), data_.begin() + static_cast<std::ptrdiff_t>(kBlock + 100),
              data_.begin() + static_cast<std::ptrdiff_t>(kBlock + 102));
  want.insert(want.end(), data_.begin() + static_cast<std::ptrdiff_t>(kBlock + 4990), data_.end());
  // The stream must reach past kBlock + 4 bytes, so that the first block ends inside it and the
  // peek below has four bytes to see.
  ASSERT_GT(want.size(), kBlock + 4);
  skip_bytes(*r, static_cast<int64_t>(kBlock - 2));
  // The peek takes the last byte of part 0, both bytes of part 2 and the first byte of part 3. It
  // crosses the block end and three extents.
  EXPECT_EQ(peek_bits(*r, 32), (uint32_t{want[kBlock - 2]} << 24) | (uint32_t{want[kBlock - 1]} << 16) |
                                   (uint32_t{want[kBlock]} << 8) | want[kBlock + 1]);
  EXPECT_EQ(want[kBlock], data_[kBlock + 101]);
  EXPECT_EQ(want[kBlock + 1], data_[kBlock + 4990]);
  int part = -1;
  uint64_t in_file = 0;
  ASSERT_TRUE(source_locate(r->source, kBlock - 2, &part, &in_file));
  EXPECT_EQ(part, 0);
  // Part 0 begins at file offset 10, so stream offset kBlock - 2 is file offset kBlock + 8.
  EXPECT_EQ(in_file, kBlock + 8);
  ASSERT_TRUE(source_locate(r->source, kBlock - 1, &part, &in_file));
  // The empty part 1 holds no byte, so kBlock - 1 is the first byte of part 2.
  EXPECT_EQ(part, 2);
  EXPECT_EQ(in_file, kBlock + 100);
  // Part 2 has 2 bytes, so part 3 starts at stream offset kBlock + 1.
  ASSERT_TRUE(source_locate(r->source, kBlock + 1, &part, &in_file));
  EXPECT_EQ(part, 3);
  EXPECT_EQ(in_file, kBlock + 4990);
  Bytes rest = read_all(*r);
  // The kBlock - 2 skipped bytes are taken back from want, so got covers the whole stream.
  Bytes got(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(kBlock - 2));
  got.insert(got.end(), rest.begin(), rest.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(bit_position(*r), 8 * want.size());
  EXPECT_FALSE(source_locate(r->source, want.size(), &part, &in_file));
  close_input(*r);
}

// ---- files of 0 bytes and a second file that is missing or cannot be read ----

TEST(SourceEnds, SecondFileOfNoBytesEndsTheStreamWithTheFirst) {
  TempDir dir;
  const Bytes data = test_support::filler(kBlock, 3);  // exactly one block
  const std::string a = dir.write("a.mpg", data);
  const std::string b = dir.write("b.mpg", {});
  // b is listed twice, which puts two empty parts behind a file of exactly one block.
  const char* paths[] = {a.c_str(), b.c_str(), b.c_str()};
  auto r = std::make_unique<BitReader>();
  Output out;
  open_input_files(*r, paths, 3, out);
  skip_bytes(*r, static_cast<int64_t>(kBlock - 1));
  EXPECT_EQ(peek_bits(*r, 16), 0u);  // fewer than 4 bytes behind the block: the data ends there
  // Only the last byte remains: an 8-bit peek gets it, and the reader is not at its end until that
  // byte is read.
  EXPECT_EQ(peek_bits(*r, 8), data.back());
  EXPECT_FALSE(at_end(*r));
  EXPECT_EQ(get_bits(*r, 8), data.back());
  EXPECT_TRUE(at_end(*r));
  EXPECT_EQ(bit_position(*r), 8 * kBlock);
  close_input(*r);
}

// Runs in the child of a death test: its standard output goes to its standard error, where
// the death test looks for the message.
void open_files_on_stderr(const std::vector<std::string>& files, uint64_t skip) {
  // stdout is flushed first, so earlier buffered text still goes to the original output; dup2 then
  // points descriptor 1 at standard error.
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  auto r = std::make_unique<BitReader>();
  Output out;
  open_input_files(*r, paths.data(), static_cast<int>(paths.size()), out);
  skip_bytes(*r, static_cast<int64_t>(skip));
  // Reached only when opening and skipping hit no fatal condition. Exit status 0 and this line
  // tell such a run apart from a failure.
  std::fputs("read to the end\n", stderr);
  std::exit(0);
}

TEST(SourceDeathTest, MissingSecondFileIsNamed) {
  TempDir dir;
  const std::string a = dir.write("a.vob", test_support::filler(100));
  const std::string b = dir.file("missing.vob");
  // The third path is a again. The exact expected text shows that the failure at b ends the run
  // before anything else is printed.
  EXPECT_EXIT(open_files_on_stderr({a, b, a}, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq("Unable to open file " + b + " for reading.\n"));
}

// The files read whole before the failing one are handed over first: the block comes short
// where the failing file begins, and the read after it fails.
void read_then_fail_on_stderr(const std::vector<std::string>& files,
                              const std::vector<uint8_t>& first) {
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  auto r = std::make_unique<BitReader>();
  Output out;
  open_input_files(*r, paths.data(), static_cast<int>(paths.size()), out);
  // The buffer must hold exactly the first file's bytes, because the block stops where the failing
  // file begins.
  bool same = r->bytes_in_buffer == static_cast<int32_t>(first.size());
  // Compares all but the last byte in order; the last is read below.
  for (size_t i = 0; i + 1 < first.size(); ++i) same = same && get_bits(*r, 8) == first[i];
  std::fputs(same ? "the first file came whole\n" : "the first file did not come whole\n", stderr);
  get_bits(*r, 8);  // its last byte, and the step past it
  get_bits(*r, 8);
  // Never printed when the run ends at the failure, as the expected output shows.
  std::fputs("read on past the failure\n", stderr);
  std::exit(0);
}

TEST(SourceDeathTest, UnreadableSecondFileInTheFirstBlockIsNamedAfterTheFirstFile) {
  TempDir dir;
  const std::vector<uint8_t> bytes = test_support::filler(100);
  const std::string a = dir.write("a.vob", bytes);
  const std::string b = dir.file("folder.vob");
  // A directory at that path gives "Unable to read" rather than "Unable to open", as the expected
  // messages show.
  ASSERT_EQ(::mkdir(b.c_str(), 0700), 0);
  // The expected text is the first file's check line, then the failure message, which begins with
  // a newline.
  EXPECT_EXIT(read_then_fail_on_stderr({a, b}, bytes), ::testing::ExitedWithCode(1),
              ::testing::Eq("the first file came whole\n\nUnable to read from file " + b + ".\n"));
  // A failing first file has nothing before it: it fails at once.
  EXPECT_EXIT(open_files_on_stderr({b, a}, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq("Unable to read from file " + b + ".\n"));
}

TEST(SourceDeathTest, UnreadableSecondFileAfterTheFirstBlockIsNamed) {
  TempDir dir;
  const std::string a = dir.write("a.vob", test_support::filler(kBlock + 1000));
  const std::string b = dir.file("folder.vob");
  ASSERT_EQ(::mkdir(b.c_str(), 0700), 0);
  // Skipping kBlock + 2000 bytes runs past a's kBlock + 1000 bytes, so b is read after the first
  // block. Its failure message then begins with a newline.
  EXPECT_EXIT(open_files_on_stderr({a, b}, kBlock + 2000), ::testing::ExitedWithCode(1),
              ::testing::Eq("\nUnable to read from file " + b + ".\n"));
}

TEST(SourceDeathTest, OnlyEmptyFilesNameTheFirst) {
  TempDir dir;
  const std::string a = dir.write("a.vob", {});
  const std::string b = dir.write("b.vob", {});
  // With every file empty there is no data at all, and the first file is the one named.
  EXPECT_EXIT(open_files_on_stderr({a, b}, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq("Unable to read from file " + a + ".\n"));
}

TEST(SourceDeathTest, MoreThanTheTableHoldsIsRefused) {
  TempDir dir;
  const std::string a = dir.write("a.vob", test_support::filler(10));
  const std::vector<std::string> files(kSourceMaxParts, a);
  // kSourceMaxParts parts of one file are accepted and read to the end.
  EXPECT_EXIT(open_files_on_stderr(files, 0), ::testing::ExitedWithCode(0), ::testing::Eq("read to the end\n"));
  std::vector<std::string> too_many = files;
  too_many.push_back(dir.write("extra.vob", test_support::filler(10)));
  // One more path is refused at open, and the message names that extra file.
  EXPECT_EXIT(open_files_on_stderr(too_many, 0), ::testing::ExitedWithCode(1),
              ::testing::Eq("Unable to open file " + too_many.back() +
                            ": one stream is read from 255 files at most.\n"));
}

// ---- the run over several files ----

TEST(SourceRun, TheFirstFileDecidesTheDvdAndNamesTheStream) {
  TempDir dir;
  const Bytes& data = whole_stream();
  // The start of the stream goes into a.VOB and the rest into b.mpg. In either order the stream is
  // MPEG-2, while is_vob and path follow whichever file comes first.
  const std::string vob = dir.write("a.VOB", Bytes(data.begin(), data.begin() + 5000));
  const std::string mpg = dir.write("b.mpg", Bytes(data.begin() + 5000, data.end()));
  for (const bool vob_first : {true, false}) {
    auto state = std::make_unique<AnalysisState>();
    state->verbose_level = 0;
    const char* paths[] = {vob_first ? vob.c_str() : mpg.c_str(), vob_first ? mpg.c_str() : vob.c_str()};
    open_stream_files(*state, paths, 2);
    EXPECT_EQ(state->is_vob, vob_first);
    EXPECT_STREQ(state->path, paths[0]);
    EXPECT_TRUE(state->is_mpeg2);
    // Only opening is tested here; no walk runs.
    close_input(state->reader);
  }
}

void open_stream_on_stderr(const std::vector<std::string>& files) {
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  std::vector<const char*> paths;
  for (const std::string& f : files) paths.push_back(f.c_str());
  auto state = std::make_unique<AnalysisState>();
  open_stream_files(*state, paths.data(), static_cast<int>(paths.size()));
  // out_flush writes out whatever state->out has buffered before the exit.
  out_flush(state->out);
  std::exit(0);
}

TEST(SourceRunDeathTest, NoPackStartCodeNamesTheFirstFile) {
  TempDir dir;
  // Both files hold only filler, so neither has a pack start code. The message names a, the first
  // file, after a leading newline.
  const std::string a = dir.write("a.mpg", test_support::filler(10));
  const std::string b = dir.write("b.mpg", test_support::filler(10, 2));
  EXPECT_EXIT(open_stream_on_stderr({a, b}), ::testing::ExitedWithCode(1),
              ::testing::Eq("\nNo pack start code found in file " + a + ".\n"));
}

}  // namespace
