// Tables as CSV or JSON Lines: a header line of column names (CSV), then one record per row,
// written as each row is complete. The columns are a table's schema (table/schema.h). CSV leaves an absent value's field empty; JSON Lines leaves
// its key out, writes numbers as numbers and texts as strings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "table/schema.h"

enum class TableFormat { csv, jsonl };

inline constexpr size_t kTableBufferSize = 1 << 16;

__extension__ typedef __int128 TableInt128;
__extension__ typedef unsigned __int128 TableUint128;

// Columns a writer stores its fields in instead of writing text, for a reader that keeps the
// rows as columns (the Python module): the same row functions fill them, so a value is the
// value of the CSV's field. Integers as int64 (an absent field is the column's absent value,
// seconds in millionths), seconds as double (absent: NaN), texts in kTableTextSize bytes each,
// nul-padded (absent: ""). Column c of the current row is data[c][row]; a column left out has
// no data.
inline constexpr int kTableSinkColumns = kTableMaxColumns;
inline constexpr size_t kTableTextSize = 40;

struct TableColumns {
  TableColumnType type[kTableSinkColumns] = {};
  int64_t absent[kTableSinkColumns] = {};
  void* data[kTableSinkColumns] = {};
  size_t row = 0;
  size_t capacity = 0;
  // Called by table_end_row when row reaches capacity: it takes the rows and sets data, row
  // and capacity anew.
  void* context = nullptr;
  void (*full)(void* context) = nullptr;
};

struct TableWriter {
  TableFormat format = TableFormat::csv;
  int fd = 1;                            // where the rows go
  const TableColumn* columns = nullptr;  // the schema's, in order
  int column_count = 0;
  uint64_t keep = ~uint64_t{0};          // the columns written, a bit per column in order
  int column = 0;                        // the next field of the current row
  bool any_field = false;                // a field (JSON Lines: a key) written in this row
  bool one_column = false;               // CSV: a single column is written
  bool failed = false;                   // a write failed; nothing more is written
  int error = 0;                         // its errno
  size_t length = 0;
  TableColumns* sink = nullptr;          // set: every field goes there, no text is written
  // A row's leading fields, written by the owner from the offset of the row's element (a disc's
  // vts, domain and file); null: none.
  void* lead_context = nullptr;
  void (*lead)(void* context, TableWriter& w, uint64_t offset) = nullptr;
  char buffer[kTableBufferSize];
};

// The row's leading fields, when the writer has them; the row functions call it first.
inline void table_lead(TableWriter& w, uint64_t offset) {
  if (w.lead != nullptr) w.lead(w.lead_context, w, offset);
}

// Starts a table of that schema on fd: for CSV the header line. keep: the columns written (bit
// i for column i); the fields of the others are given and left out.
void table_start(TableWriter& w, int fd, TableFormat format, const TableSchema& schema,
                 uint64_t keep = ~uint64_t{0});

// A table whose fields go to sink's columns (no text, no file). The columns kept are those with
// data; the fields of the others are skipped without being worked out.
void table_start_sink(TableWriter& w, TableColumns& sink, const TableSchema& schema);

// The fields of a row, in column order; table_end_row closes it. (A writer with a sink steps
// over a column left out inline, before any call: most columns of a row are.)
inline bool table_sink_skips(TableWriter& w) {
  if (w.sink == nullptr || (w.keep >> w.column & 1) != 0) return false;
  ++w.column;
  return true;
}
void table_put_unsigned(TableWriter& w, uint64_t value);
void table_put_signed(TableWriter& w, int64_t value);
void table_put_text(TableWriter& w, const char* text);
void table_put_hex_id(TableWriter& w, uint8_t id);
void table_put_hex32(TableWriter& w, uint32_t value);
void table_put_seconds(TableWriter& w, TableInt128 num, TableInt128 den);
void table_put_absent(TableWriter& w);

inline void table_unsigned(TableWriter& w, uint64_t value) {
  if (!table_sink_skips(w)) table_put_unsigned(w, value);
}
inline void table_signed(TableWriter& w, int64_t value) {
  if (!table_sink_skips(w)) table_put_signed(w, value);
}
inline void table_text(TableWriter& w, const char* text) {
  if (!table_sink_skips(w)) table_put_text(w, text);
}
// "0x" and two upper-case hexadecimal digits, as a text.
inline void table_hex_id(TableWriter& w, uint8_t id) {
  if (!table_sink_skips(w)) table_put_hex_id(w, id);
}
// "0x" and eight upper-case hexadecimal digits, as a text.
inline void table_hex32(TableWriter& w, uint32_t value) {
  if (!table_sink_skips(w)) table_put_hex32(w, value);
}
// num / den seconds (den > 0) with six decimals, rounded half away from zero, as a number.
inline void table_seconds(TableWriter& w, TableInt128 num, TableInt128 den) {
  if (!table_sink_skips(w)) table_put_seconds(w, num, den);
}
inline void table_absent(TableWriter& w) {
  if (!table_sink_skips(w)) table_put_absent(w);
}
// Whether the next field is written (or handed over); false for a column left out, which any
// table_ call, table_absent the cheapest, steps over.
bool table_next_kept(const TableWriter& w);
// value when present, else an absent field.
void table_optional(TableWriter& w, bool present, uint64_t value);
void table_end_row(TableWriter& w);

// Writes what is buffered; false when a write failed (now or before).
bool table_flush(TableWriter& w);

// The decimal text of value into out (at least 48 bytes), six decimals; returns its length.
int format_seconds(TableInt128 num, TableInt128 den, char* out);
// num / den seconds in millionths, rounded half away from zero: the digits format_seconds writes.
TableInt128 seconds_micros(TableInt128 num, TableInt128 den);
