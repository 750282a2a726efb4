// The reader (src/reader) without Python: its tables written back as CSV equal the CSV files
// pssift-probe wrote of the same streams; batches put together equal one whole batch; a fatal
// condition ends the reading with the rows before it and psSIFT's message, and frees everything
// (the sanitizer build's leak check sees to that); files that cannot be read give their errno.
#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "reader/reader.h"

namespace {

// The other data folders are reached from this path through "/../".
const std::string kData = PSSIFT_TEST_DATA;

// Reads the whole file as bytes, so it can be compared character for character with the reader's
// CSV text.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One field of a batch as the CSV writes it.
std::string field(const ReaderBatch& b, int c, size_t r) {
  // A value equal to the column's absent marker prints as an empty field. Hex columns print upper
  // case with 0x: two digits for stream_id and substream, eight for the rest, e.g. 59 becomes
  // 0x0000003B. Seconds print with six decimals, and NaN prints empty. Text sits in fixed slots of
  // kReaderTextSize bytes per row and is read up to its first NUL.
  const ReaderColumn& column = b.columns[c];
  char text[64] = "";
  switch (column.type) {
    case ReaderColumnType::integer: {
      const int64_t v = static_cast<const int64_t*>(b.values[c])[r];
      if (v == column.absent) return "";
      if (column.hex) {
        const bool id = std::strcmp(column.name, "stream_id") == 0 ||
                        std::strcmp(column.name, "substream") == 0;
        std::snprintf(text, sizeof text, id ? "0x%02" PRIX64 : "0x%08" PRIX64, v);
      } else {
        std::snprintf(text, sizeof text, "%" PRId64, v);
      }
      return text;
    }
    case ReaderColumnType::seconds: {
      const double v = static_cast<const double*>(b.values[c])[r];
      if (std::isnan(v)) return "";
      std::snprintf(text, sizeof text, "%.6f", v);
      return text;
    }
    case ReaderColumnType::text:
      return std::string(b.texts[c] + r * kReaderTextSize);
  }
  return "";
}

// Holds, indexed by ReaderTable value, each table's CSV text and row count, plus the reader's end
// state, message and errno read once batches stop.
struct Reading {
  std::string csv[kReaderTables];
  size_t rows[kReaderTables] = {};
  size_t batches = 0;
  ReaderEnd end = ReaderEnd::reading;
  std::string message;
  int error = 0;
};

// Reads path with the tables of mask; each table as CSV text (header and rows).
Reading read_all(const std::string& path, uint32_t mask, size_t batch_rows, bool check = false) {
  Reading out;
  // Every table gets its header line even when the mask leaves it out, so an unselected table
  // compares as its header alone.
  for (int t = 0; t < kReaderTables; ++t) {
    int count = 0;
    const ReaderColumn* columns = reader_columns(static_cast<ReaderTable>(t), count);
    for (int c = 0; c < count; ++c) {
      if (c > 0) out.csv[t] += ',';
      out.csv[t] += columns[c].name;
    }
    out.csv[t] += "\n";
  }
  ReaderOptions options;
  // The path points into the caller's string, which outlives the reader.
  options.path = path.c_str();
  options.tables = mask;
  options.check = check;
  options.batch_rows = batch_rows;
  Reader* reader = reader_create(options);
  EXPECT_NE(reader, nullptr);
  // Batches are pulled only after a successful start. The end state, message and errno are read
  // either way, which is how the unreadable-file test sees ENOENT or EISDIR.
  if (reader_start(*reader)) {
    while (ReaderBatch* b = reader_next(*reader)) {
      // A batch holds between one and batch_rows rows, all from the single table named by
      // b->table.
      EXPECT_LE(b->rows, batch_rows);
      EXPECT_GT(b->rows, 0u);
      const int t = static_cast<int>(b->table);
      for (size_t r = 0; r < b->rows; ++r) {
        for (int c = 0; c < b->column_count; ++c) {
          if (c > 0) out.csv[t] += ',';
          out.csv[t] += field(*b, c, r);
        }
        out.csv[t] += "\n";
      }
      out.rows[t] += b->rows;
      out.batches += 1;
      // Each batch is freed once copied into text. The reader itself is destroyed only after its
      // end state has been read.
      reader_free_batch(b);
    }
  }
  out.end = reader_end(*reader);
  out.message = reader_message(*reader);
  out.error = reader_errno(*reader);
  reader_destroy(reader);
  return out;
}

constexpr uint32_t bit(ReaderTable t) { return 1u << static_cast<unsigned>(t); }
// Sets one bit for each of the kReaderTables tables.
constexpr uint32_t kAll = (1u << kReaderTables) - 1;

TEST(Reader, PacksAndPacketsEqualTheProbesCsv) {
  const std::string stream = kData + "/../probe/data/packs_with_junk.mpg";
  // Batches of 4 rows force each table into several batches; csv[0] and csv[1] are packs and
  // packets in enum order.
  const Reading r = read_all(stream, bit(ReaderTable::packs) | bit(ReaderTable::packets), 4);
  EXPECT_EQ(r.end, ReaderEnd::done);
  EXPECT_EQ(r.csv[0], slurp(kData + "/../probe/data/packs_with_junk.packs.csv"));
  EXPECT_EQ(r.csv[1], slurp(kData + "/../probe/data/packs_with_junk.packets.csv"));
}

TEST(Reader, NavsEqualTheProbesCsv) {
  const std::string stream = kData + "/../dvd/streams/dvdauthor_pal_three_cells.VOB";
  const Reading r = read_all(stream, bit(ReaderTable::navs), 2);
  EXPECT_EQ(r.end, ReaderEnd::done);
  // csv[3] is the navs table.
  EXPECT_EQ(r.csv[3], slurp(kData + "/../probe/data/dvdauthor_pal_three_cells.navs.csv"));
}

TEST(Reader, BatchesPutTogetherEqualOneBatch) {
  const std::string stream = kData + "/samples/mpeg2_ffmpeg_dvd_multi.vob";
  const Reading small = read_all(stream, kAll, 5, true);
  // A batch size of 1 << 20 holds each table in a single batch, so the 5-row reading must match it
  // field for field.
  const Reading whole = read_all(stream, kAll, 1 << 20, true);
  EXPECT_EQ(small.end, ReaderEnd::done);
  for (int t = 0; t < kReaderTables; ++t) {
    EXPECT_EQ(small.csv[t], whole.csv[t]) << reader_table_name(static_cast<ReaderTable>(t));
  }
  EXPECT_GT(small.rows[0], 100u);
  EXPECT_GT(small.rows[4], 0u);
  // More batches in the 5-row reading shows that the splitting really happened.
  EXPECT_GT(small.batches, whole.batches);
}

TEST(Reader, FatalConditionEndsTheReadingWithTheRowsBeforeIt) {
  const std::string stream = kData + "/../robustness/corpus/fuzz-L2-dvd.vob-id_000182.vob";
  const Reading r = read_all(stream, kAll, 3, true);
  EXPECT_EQ(r.end, ReaderEnd::fatal);
  EXPECT_EQ(r.message, "Invalid bits in MPEG-1 file");
  // 17 packet rows were delivered before the fatal condition ended the reading.
  EXPECT_EQ(r.rows[1], 17u);
  EXPECT_GT(r.rows[0], 0u);
}

TEST(Reader, LeftBeforeTheEndFreesEverything) {
  const std::string stream = kData + "/samples/mpeg2_ffmpeg_dvd_multi.vob";
  ReaderOptions options;
  options.path = stream.c_str();
  options.tables = kAll;
  options.batch_rows = 2;
  Reader* reader = reader_create(options);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader_start(*reader));
  ReaderBatch* b = reader_next(*reader);
  ASSERT_NE(b, nullptr);
  reader_free_batch(b);
  // After one batch the reader still reports reading; destroying it then must release the
  // undelivered rows.
  EXPECT_EQ(reader_end(*reader), ReaderEnd::reading);
  reader_destroy(reader);
}

TEST(Reader, FilesThatCannotBeRead) {
  Reading r = read_all(kData + "/no/such/file.mpg", bit(ReaderTable::packs), 10);
  EXPECT_EQ(r.end, ReaderEnd::io_error);
  EXPECT_EQ(r.error, ENOENT);
  r = read_all(kData, bit(ReaderTable::packs), 10);
  EXPECT_EQ(r.end, ReaderEnd::io_error);
  EXPECT_EQ(r.error, EISDIR);
}

TEST(Reader, StreamWithoutAPack) {
  const Reading r = read_all(kData + "/../robustness/corpus/fuzz-L2-mpg-id_000060.mpg",
                             bit(ReaderTable::packs), 10, true);
  EXPECT_EQ(r.end, ReaderEnd::fatal);
  // rfind at position 0 checks that the message begins with this text.
  EXPECT_EQ(r.message.rfind("No pack start code found in file", 0), 0u);
  EXPECT_EQ(r.rows[0], 0u);
}

// A stream cut into three files (one of them empty): the tables of the whole stream, and the
// way back from a stream offset to its file and the offset in it, during the reading and after.
TEST(Reader, FilesReadAsOneStreamAndTheWayBackToThem) {
  const std::string whole = kData + "/samples/mpeg2_ffmpeg_dvd_multi.vob";
  const std::string bytes = slurp(whole);
  const size_t cut = 1048576 - 3;  // the reader's first block ends in the second file
  char folder[] = "/tmp/pssift-reader-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string paths[3] = {std::string(folder) + "/a.vob", std::string(folder) + "/b.vob",
                                std::string(folder) + "/c.vob"};
  // a.vob holds bytes [0, cut), b.vob is empty, and c.vob holds the rest.
  const std::string pieces[3] = {bytes.substr(0, cut), "", bytes.substr(cut)};
  for (int i = 0; i < 3; ++i) std::ofstream(paths[i], std::ios::binary) << pieces[i];
  const char* list[3] = {paths[0].c_str(), paths[1].c_str(), paths[2].c_str()};

  ReaderOptions options;
  options.paths = list;
  options.path_count = 3;
  options.tables = kAll;
  options.batch_rows = 7;
  Reader* reader = reader_create(options);
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader_start(*reader));
  // Right after start, stream offset 100 already maps to the first file.
  const ReaderPlace first = reader_place(*reader, 100);
  EXPECT_EQ(first.path, paths[0]);
  EXPECT_EQ(first.offset, 100u);
  size_t rows = 0;
  while (ReaderBatch* b = reader_next(*reader)) {
    rows += b->rows;
    reader_free_batch(b);
  }
  EXPECT_EQ(reader_end(*reader), ReaderEnd::done);
  const struct {
    uint64_t offset;
    const std::string* path;
    uint64_t in_file;
  } places[] = {{0, &paths[0], 0},
                {cut - 1, &paths[0], cut - 1},
                {cut, &paths[2], 0},  // the empty file holds no byte
                {bytes.size() - 1, &paths[2], bytes.size() - 1 - cut}};
  for (const auto& p : places) {
    const ReaderPlace place = reader_place(*reader, p.offset);
    ASSERT_NE(place.path, nullptr) << p.offset;
    EXPECT_EQ(place.path, *p.path) << p.offset;
    EXPECT_EQ(place.offset, p.in_file) << p.offset;
  }
  // An offset equal to the stream's total size lies past its end and maps to no file.
  EXPECT_EQ(reader_place(*reader, bytes.size()).path, nullptr);
  reader_destroy(reader);

  const Reading one = read_all(whole, kAll, 7, true);
  size_t one_rows = 0;
  for (size_t r : one.rows) one_rows += r;
  // The rows of all tables from the three files total the same as one reading of the whole file.
  EXPECT_EQ(rows, one_rows);
  // The files are removed first, since rmdir only removes an empty folder.
  for (const std::string& p : paths) std::remove(p.c_str());
  ::rmdir(folder);
}

TEST(Reader, TableNames) {
  ReaderTable t;
  for (int i = 0; i < kReaderTables; ++i) {
    // Each table's name maps back to its own index.
    ASSERT_TRUE(reader_table_by_name(reader_table_name(static_cast<ReaderTable>(i)), t));
    EXPECT_EQ(static_cast<int>(t), i);
  }
  // "frames" is not a table name, so the lookup fails.
  EXPECT_FALSE(reader_table_by_name("frames", t));
}

}  // namespace
