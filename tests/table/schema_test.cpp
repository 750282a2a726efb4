// Each table's row function against its schema (table/schema.h): the CSV header is the
// schema's names, every row has one field per column, and each field is written as its column
// says (an integer, 0x... text for a hex column, seconds with six decimals), whether the row's
// values are all there or all absent; JSON Lines keys are the names too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "check/program.h"
#include "probe/tables.h"
#include "table/table.h"

namespace {

// The rows written by write(w) to a table of that schema, as text.
template <typename Write>
std::string written(const TableSchema& schema, TableFormat format, Write write) {
  // A temporary file takes the writer's output through its descriptor. If it cannot be made, the
  // empty text makes expect_rows_fit fail on the line count.
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  if (file == nullptr) return "";
  auto w = std::make_unique<TableWriter>();
  table_start(*w, fileno(file), format, schema);
  write(*w);
  // table_flush must succeed before the file is rewound and read back, or buffered rows could be
  // missing from the text.
  EXPECT_TRUE(table_flush(*w));
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// std::getline drops a trailing empty piece, so one is added back when the text ends in the
// separator. "a,b," gives {"a", "b", ""}, so a row whose last field is absent keeps its field
// count. Empty text gives no parts.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

std::string header_of(const TableSchema& schema) {
  std::string header;
  for (int c = 0; c < schema.count; ++c) {
    if (c > 0) header += ",";
    header += schema.columns[c].name;
  }
  return header;
}

// The forms of a field: an integer ("-12"), a hexadecimal id ("0x1F"), seconds ("0.040000").
bool digits(const std::string& s, size_t from, size_t to, bool hex = false) {
  // An empty range is no number, so "" and "-" both fail. Hex allows uppercase A to F only, so
  // "0x1f" fails.
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i) {
    const char c = s[i];
    if (!((c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}
bool is_integer(const std::string& s) {
  const size_t from = !s.empty() && s[0] == '-' ? 1 : 0;
  return digits(s, from, s.size());
}
// rfind from position 0 tests for the 0x prefix, and at least one digit must follow it.
bool is_hex(const std::string& s) { return s.rfind("0x", 0) == 0 && digits(s, 2, s.size(), true); }
bool is_seconds(const std::string& s) {
  const size_t from = !s.empty() && s[0] == '-' ? 1 : 0;
  // Exactly six digits must follow the point. "0.040000" has its point at 1 and size 8 = 1 + 7,
  // while "0.04" fails.
  const size_t point = s.find('.');
  return point != std::string::npos && point + 7 == s.size() && digits(s, from, point) &&
         digits(s, point + 1, s.size());
}

// Every row of the CSV text: the header first, then rows of fields of the column's form.
// whole_last: the last column holds a count in these rows (the violations' amount).
void expect_rows_fit(const TableSchema& schema, const std::string& text, bool whole_last = false) {
  const std::vector<std::string> lines = split(text, '\n');
  // The text must hold the header and at least one more line.
  ASSERT_GE(lines.size(), 2u) << schema.name;
  EXPECT_EQ(lines[0], header_of(schema));
  for (size_t l = 1; l < lines.size(); ++l) {
    // The trailing newline leaves an empty last line, which is skipped.
    if (lines[l].empty()) continue;
    const std::vector<std::string> fields = split(lines[l], ',');
    ASSERT_EQ(fields.size(), static_cast<size_t>(schema.count)) << schema.name << ": " << lines[l];
    for (int c = 0; c < schema.count; ++c) {
      const TableColumn& column = schema.columns[c];
      const std::string& field = fields[static_cast<size_t>(c)];
      // An empty field counts as absent and passes for every column type.
      if (field.empty()) continue;  // absent
      // With whole_last set, a last column of type seconds must hold an integer instead.
      const bool whole = whole_last && c == schema.count - 1;
      switch (column.type) {
        case TableColumnType::integer:
          EXPECT_TRUE(column.hex ? is_hex(field) : is_integer(field))
              << schema.name << "." << column.name << " = " << field;
          break;
        case TableColumnType::seconds:
          EXPECT_TRUE(whole ? is_integer(field) : is_seconds(field))
              << schema.name << "." << column.name << " = " << field;
          break;
        case TableColumnType::text:
          // Text fields must not take the form of a hex id.
          EXPECT_FALSE(is_hex(field)) << schema.name << "." << column.name;
          break;
      }
    }
  }
}

TEST(TableSchema, PacksPacketsAndUnits) {
  const TableSchema& packs = table_schema(TableId::packs);
  expect_rows_fit(packs, written(packs, TableFormat::csv, [](TableWriter& w) {
    write_pack_row(w, PackRecord{3, 6144, 2700000000, 25200}, 2048);
  }));

  PacketRecord full;
  full.number = 7;
  full.offset = 6158;
  full.stream_id = 0xBD;
  full.packet_length = 2028;
  full.has_pts = full.has_dts = full.has_buffer_size = full.has_substream = true;
  full.substream = 0x80;
  full.pts = 90000;
  full.dts = 87000;
  full.buffer_size = 59392;
  full.payload_offset = 6180;
  full.payload_size = 2000;
  const TableSchema& packets = table_schema(TableId::packets);
  expect_rows_fit(packets, written(packets, TableFormat::csv, [&](TableWriter& w) {
    write_packet_row(w, full, 3);
    // A default-constructed record checks the row whose optional values are all absent.
    write_packet_row(w, PacketRecord{}, 0);
  }));

  UnitRecord unit;
  unit.unit = 5;
  unit.key = StreamKey{0xE0, false, 0};
  unit.kind = "I";
  unit.has_pts = unit.has_dts = unit.has_td = unit.inferred = true;
  unit.pts = 93003;
  unit.dts = 90000;
  unit.td = Ticks{2700000000, 1};
  UnitRecord bare;
  bare.kind = "frame";
  const TableSchema& units = table_schema(TableId::units);
  expect_rows_fit(units, written(units, TableFormat::csv, [&](TableWriter& w) {
    write_unit_row(w, unit);
    write_unit_row(w, bare);
  }));
}

TEST(TableSchema, Navs) {
  DvdNavRow decoded;
  decoded.nav = 1;
  decoded.pack = 259;
  decoded.offset = 259 * 2048;
  decoded.decoded = true;
  decoded.lbn = 259;
  decoded.next_video = 0x80000064;
  decoded.has_span = true;
  decoded.video_start_num = 144000;
  decoded.video_end_num = 198000;
  decoded.duration = 54000;
  const TableSchema& navs = table_schema(TableId::navs);
  expect_rows_fit(navs, written(navs, TableFormat::csv, [&](TableWriter& w) {
    write_nav_row(w, decoded);
    write_nav_row(w, DvdNavRow{});
  }));
}

TEST(TableSchema, ViolationsAndCheckUnits) {
  const TableSchema& violations = table_schema(TableId::violations);
  CheckViolation late;
  late.rule = CheckRule::underflow;
  late.has_stream = true;
  late.key = StreamKey{0xE0, false, 0};
  late.has_time = true;
  late.time = CheckTime{2700000000, 1};
  late.amount_num = 300;
  late.amount_den = 27000;
  expect_rows_fit(violations, written(violations, TableFormat::csv, [&](TableWriter& w) {
    write_violation_row(w, late);
  }));
  CheckViolation count;
  count.rule = CheckRule::dvd_pack_size;
  count.amount_num = 2047;
  // The whole_last argument below relies on this rule counting whole amounts.
  ASSERT_TRUE(check_rule_whole(count.rule));
  expect_rows_fit(violations, written(violations, TableFormat::csv, [&](TableWriter& w) {
    write_violation_row(w, count);
  }), true);

  CheckUnitRow row;
  row.key = StreamKey{0xBD, true, 0x80};
  row.kind = "frame";
  row.has_first = row.has_last = row.has_td = row.has_fill = row.has_buffer_size = true;
  row.first_arrival = CheckTime{100, 3};
  row.last_arrival = CheckTime{200, 3};
  row.decode_time = CheckTime{2700000000, 1};
  row.fill = -12;
  row.buffer_size = 4096;
  const TableSchema& units = table_schema(TableId::check_units);
  expect_rows_fit(units, written(units, TableFormat::csv, [&](TableWriter& w) {
    write_unit_row(w, row);
    write_unit_row(w, CheckUnitRow{});
  }));
}

TEST(TableSchema, JsonLinesKeysAreTheNames) {
  const TableSchema& packs = table_schema(TableId::packs);
  const std::string text = written(packs, TableFormat::jsonl, [](TableWriter& w) {
    write_pack_row(w, PackRecord{0, 0, 300, 25200}, 2048);
  });
  // The expected line fixes the key order and the number forms. The 300 becomes scr_time 0.000011,
  // which is 300 / 27,000,000 s to six decimals, and the 25200 becomes mux_rate 1260000, which is
  // 25200 × 50.
  EXPECT_EQ(text,
            "{\"pack\":0,\"offset\":0,\"size\":2048,\"scr\":300,\"scr_time\":0.000011,"
            "\"mux_rate\":1260000}\n");
}

TEST(TableSchema, NamesAndLookUps) {
  for (const TableSchema& s : kTableSchemas) {
    TableId id;
    // Every schema in kTableSchemas must be found by its own name, give back its own id, and find
    // each of its columns by name at that column's index.
    ASSERT_TRUE(table_by_name(s.name, id));
    EXPECT_EQ(id, s.id);
    for (int c = 0; c < s.count; ++c) EXPECT_EQ(table_column_index(s, s.columns[c].name), c);
    EXPECT_EQ(table_column_index(s, "no_such_column"), -1);
  }
  TableId id;
  // A name that is not a table's, here "pack", is not found.
  EXPECT_FALSE(table_by_name("pack", id));
  // Of the three tables tested, the two check tables carry the check flag and navs does not.
  EXPECT_TRUE(table_schema(TableId::violations).check);
  EXPECT_TRUE(table_schema(TableId::check_units).check);
  EXPECT_FALSE(table_schema(TableId::navs).check);
}

}  // namespace
