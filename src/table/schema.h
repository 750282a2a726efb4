// The tables' schemas, in one place: for each of the six tables (pssift-probe's packs, packets,
// units and navs, pssift-check's violations and check_units) its name and its columns, in the
// order of the CSV, each with its name, its type, the value that stands for an absent field in
// an integer column, and whether the CSV writes it as 0x... text. The CSV header, the JSON Lines
// keys, pssift-probe's --columns, the reader's columns and the Python module's all come from
// here; the row functions (probe/tables.cpp, check/csv.cpp) write the fields in this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// How a column's values are kept where they are kept as values (the reader, the module):
// integers (int64; an absent field is the column's absent value), seconds (double; NaN) or
// texts ("" absent). In the CSV an absent field is empty whatever the type.
enum class TableColumnType : uint8_t { integer, seconds, text };

struct TableColumn {
  const char* name = nullptr;
  TableColumnType type = TableColumnType::integer;
  int64_t absent = -1;  // integers: the value of an absent field, which no real row has
  bool hex = false;     // written as 0x... text in the CSV, kept as its integer
};

// cells is pssift-probe's table of a disc: no stream gives it, so it stands apart from the
// tables the reader writes (kTableCount counts those).
enum class TableId : uint8_t { packs, packets, units, navs, violations, check_units, cells };
inline constexpr int kTableCount = 6;

struct TableSchema {
  TableId id;
  const char* name;             // "packs", ...
  const TableColumn* columns;   // in the order of the CSV
  int count;
  bool check;                   // a table of pssift-check (it needs the buffer model)
};

namespace schema_detail {

using enum TableColumnType;
constexpr int64_t kNoFill = INT64_MIN;  // fill may be negative: -1 is a real value

inline constexpr TableColumn kPacks[] = {
    {"pack", integer},  {"offset", integer},   {"size", integer},
    {"scr", integer},   {"scr_time", seconds}, {"mux_rate", integer}};

inline constexpr TableColumn kPackets[] = {
    {"packet", integer},         {"pack", integer},          {"offset", integer},
    {"stream_id", integer, -1, true}, {"substream", integer, -1, true}, {"stream", text},
    {"length", integer},         {"payload_offset", integer}, {"payload_size", integer},
    {"pts", integer},            {"pts_time", seconds},      {"dts", integer},
    {"dts_time", seconds},       {"buffer_size", integer}};

inline constexpr TableColumn kUnits[] = {
    {"unit", integer},   {"stream", text},    {"index", integer},       {"kind", text},
    {"pack", integer},   {"packet", integer}, {"offset", integer},      {"size", integer},
    {"pts", integer},    {"dts", integer},    {"decode_time", seconds}, {"inferred", integer}};

// The DVD layer's navs table (dvd/dvd.h, DvdNavRow).
inline constexpr TableColumn kNavs[] = {
    {"nav", integer},        {"pack", integer},       {"offset", integer},
    {"lbn", integer},        {"scr", integer},        {"vobu_s_ptm", integer},
    {"vobu_e_ptm", integer}, {"vobu_se_e_ptm", integer}, {"vobu_ea", integer},
    {"ref1_ea", integer},    {"ref2_ea", integer},    {"ref3_ea", integer},
    {"vob_idn", integer},    {"c_idn", integer},
    {"next_video", integer, -1, true}, {"next_vobu", integer, -1, true},
    {"prev_vobu", integer, -1, true},  {"prev_video", integer, -1, true},
    {"vobu_packs", integer}, {"pictures", integer},
    {"video_start", seconds}, {"video_end", seconds}, {"vobu_duration", seconds}};

// amount is seconds for every rule: a count is a whole number of them, exact as a double.
inline constexpr TableColumn kViolations[] = {
    {"rule", text},    {"stream", text},  {"pack", integer},
    {"offset", integer}, {"time", seconds}, {"amount", seconds}};

inline constexpr TableColumn kCheckUnits[] = {
    {"stream", text},           {"unit", integer},          {"kind", text},
    {"offset", integer},        {"size", integer},          {"first_arrival", seconds},
    {"last_arrival", seconds},  {"decode_time", seconds},   {"inferred", integer},
    {"fill", integer, kNoFill}, {"buffer_size", integer},   {"segment", integer}};

// A disc's cells (pssift-probe DIR --show cells): each cell playback entry of every PGC, its
// numbers as the IFO writes them and as the NAV packs of its VOBS give them. time is the IFO's
// playback time as written (hh:mm:ss:ff/r), text.
inline constexpr TableColumn kCells[] = {
    {"vts", integer},        {"domain", text},       {"lu", integer},
    {"pgc", integer},        {"cell", integer},      {"vob_id", integer},
    {"cell_id", integer},    {"category", integer, -1, true}, {"first", integer},
    {"last_vobu", integer},  {"last", integer},      {"time", text},
    {"adt_first", integer},  {"adt_last", integer},  {"vobus", integer},
    {"nav_first", integer},  {"nav_last_vobu", integer}, {"nav_last", integer},
    {"ifo_seconds", seconds}, {"nav_seconds", seconds}};

template <size_t N>
constexpr int count_of(const TableColumn (&)[N]) {
  return static_cast<int>(N);
}

}  // namespace schema_detail

inline constexpr TableSchema kTableSchemas[kTableCount] = {
    {TableId::packs, "packs", schema_detail::kPacks, schema_detail::count_of(schema_detail::kPacks),
     false},
    {TableId::packets, "packets", schema_detail::kPackets,
     schema_detail::count_of(schema_detail::kPackets), false},
    {TableId::units, "units", schema_detail::kUnits, schema_detail::count_of(schema_detail::kUnits),
     false},
    {TableId::navs, "navs", schema_detail::kNavs, schema_detail::count_of(schema_detail::kNavs),
     false},
    {TableId::violations, "violations", schema_detail::kViolations,
     schema_detail::count_of(schema_detail::kViolations), true},
    {TableId::check_units, "check_units", schema_detail::kCheckUnits,
     schema_detail::count_of(schema_detail::kCheckUnits), true}};

// At most this many columns in a table (a writer's keep mask and the reader's batches hold one
// per column).
inline constexpr int kTableMaxColumns = 26;

namespace schema_detail {

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Each schema at its id, within kTableMaxColumns, its column names apart; a name's type and
// absent value the same in every table that has it.
constexpr bool well_formed() {
  for (int t = 0; t < kTableCount; ++t) {
    const TableSchema& s = kTableSchemas[t];
    if (static_cast<int>(s.id) != t || s.count < 1 || s.count > kTableMaxColumns) return false;
    for (int c = 0; c < s.count; ++c) {
      for (int u = 0; u <= t; ++u) {
        const TableSchema& o = kTableSchemas[u];
        for (int d = 0; d < (u == t ? c : o.count); ++d) {
          if (!same_text(s.columns[c].name, o.columns[d].name)) continue;
          if (u == t) return false;
          if (s.columns[c].type != o.columns[d].type) return false;
          if (s.columns[c].absent != o.columns[d].absent) return false;
        }
      }
    }
  }
  return true;
}

}  // namespace schema_detail

static_assert(schema_detail::well_formed(),
              "kTableSchemas: each at its id, names apart, one type per column name");

// A stream's table on a disc: vts, domain and file (the file holding the element's first byte)
// before its columns (pssift-probe DIR --show navs ...).
namespace schema_detail {

inline constexpr TableColumn kDiscLead[] = {{"vts", integer}, {"domain", text}, {"file", text}};
inline constexpr int kDiscLeadCount = count_of(kDiscLead);

template <size_t N>
struct DiscColumns {
  TableColumn columns[N + kDiscLeadCount];
};

template <size_t N>
constexpr DiscColumns<N> disc_columns(const TableColumn (&base)[N]) {
  DiscColumns<N> out{};
  for (int i = 0; i < kDiscLeadCount; ++i) out.columns[i] = kDiscLead[i];
  for (size_t i = 0; i < N; ++i) out.columns[kDiscLeadCount + i] = base[i];
  return out;
}

inline constexpr auto kDiscPacks = disc_columns(kPacks);
inline constexpr auto kDiscPackets = disc_columns(kPackets);
inline constexpr auto kDiscUnits = disc_columns(kUnits);
inline constexpr auto kDiscNavs = disc_columns(kNavs);

}  // namespace schema_detail

inline constexpr int kDiscLeadColumns = schema_detail::kDiscLeadCount;

// The table's columns on a disc (packs, packets, units, navs).
constexpr TableSchema disc_table_schema(TableId id) {
  using namespace schema_detail;
  switch (id) {
    case TableId::packs: return {id, "packs", kDiscPacks.columns, count_of(kDiscPacks.columns), false};
    case TableId::units: return {id, "units", kDiscUnits.columns, count_of(kDiscUnits.columns), false};
    case TableId::navs: return {id, "navs", kDiscNavs.columns, count_of(kDiscNavs.columns), false};
    default: break;
  }
  return {TableId::packets, "packets", kDiscPackets.columns, count_of(kDiscPackets.columns), false};
}
static_assert(disc_table_schema(TableId::navs).count <= kTableMaxColumns);

inline constexpr TableSchema kCellsSchema = {
    TableId::cells, "cells", schema_detail::kCells, schema_detail::count_of(schema_detail::kCells),
    false};
static_assert(kCellsSchema.count <= kTableMaxColumns);

constexpr const TableSchema& table_schema(TableId id) {
  if (id == TableId::cells) return kCellsSchema;
  return kTableSchemas[static_cast<int>(id)];
}

// The table of that name; false when there is none.
inline bool table_by_name(const char* name, TableId& out) {
  for (const TableSchema& s : kTableSchemas) {
    if (std::strcmp(name, s.name) == 0) {
      out = s.id;
      return true;
    }
  }
  return false;
}

// The column of that name in the schema, -1 when it has none.
inline int table_column_index(const TableSchema& schema, const char* name) {
  for (int c = 0; c < schema.count; ++c) {
    if (std::strcmp(name, schema.columns[c].name) == 0) return c;
  }
  return -1;
}
