/*
 * Writes the rows of a table as CSV or JSON Lines through a 64 KiB buffer, or, when the writer has
 * a sink, stores each field in the sink's columns instead. table_start or table_start_sink sets
 * the writer up. Each row then takes one put call per schema column in order, because w.column
 * advances on every call whether the column is kept or not. table_end_row closes the row, and
 * table_flush writes the buffer out; after a failed write, write_all writes nothing more.
 */
#include "table/table.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void write_all(TableWriter& w, const char* data, size_t size) {
  // A short write is continued from where it stopped and EINTR is retried; any other error sets
  // failed and error, after which every later write_all returns at once.
  while (size > 0 && !w.failed) {
    const ssize_t n = ::write(w.fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      w.failed = true;
      w.error = errno;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void put(TableWriter& w, const char* text, size_t size) {
  // When the text does not fit behind what is buffered, the buffer is written first; a text larger
  // than the whole buffer then goes straight to the file without being buffered.
  if (w.length + size > kTableBufferSize) {
    write_all(w, w.buffer, w.length);
    w.length = 0;
    if (size > kTableBufferSize) {
      write_all(w, text, size);
      return;
    }
  }
  std::memcpy(w.buffer + w.length, text, size);
  w.length += size;
}

void put_char(TableWriter& w, char c) { put(w, &c, 1); }

void put_text(TableWriter& w, const char* text) { put(w, text, std::strlen(text)); }

// A CSV field is quoted when it holds a comma, a quote or a line break.
void put_csv_text(TableWriter& w, const char* text) {
  if (std::strpbrk(text, ",\"\r\n") == nullptr) {
    put_text(w, text);
    return;
  }
  // The field is wrapped in quotes and each quote inside is doubled, so a"b becomes "a""b".
  put_char(w, '"');
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '"') put_char(w, '"');
    put_char(w, *p);
  }
  put_char(w, '"');
}

void put_json_text(TableWriter& w, const char* text) {
  put_char(w, '"');
  for (const char* p = text; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      put_char(w, '\\');
      put_char(w, *p);
    } else if (c < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      put(w, escape, sizeof escape);
    } else {
      put_char(w, *p);
    }
  }
  put_char(w, '"');
}

bool kept(const TableWriter& w, int column) { return (w.keep >> column & 1) != 0; }

// A writer with a sink stores its fields in the sink's columns and writes nothing.
void sink_text_slot(char* slot, const char* text) {
  // A text is cut to kTableTextSize - 1 bytes, 39, and the rest of the slot is zeroed, so every
  // slot ends in at least one nul.
  size_t n = 0;
  if (text != nullptr) {
    n = strnlen(text, kTableTextSize - 1);
    std::memcpy(slot, text, n);
  }
  std::memset(slot + n, 0, kTableTextSize - n);
}

// Takes the next field, stored in its column's form: an integer column gets integer, a seconds
// column seconds (for a number; else the column's absent value, NaN), a text column text (""
// for a number or an absent field). A column left out has no storage and is stepped over.
void sink_store(TableWriter& w, bool number, int64_t integer, double seconds, const char* text) {
  const int column = w.column++;
  if (column >= kTableSinkColumns) return;
  void* data = w.sink->data[column];
  if (data == nullptr) return;
  const size_t row = w.sink->row;
  switch (w.sink->type[column]) {
    case TableColumnType::integer:
      static_cast<int64_t*>(data)[row] = number ? integer : w.sink->absent[column];
      break;
    case TableColumnType::seconds:
      static_cast<double*>(data)[row] = number ? seconds : __builtin_nan("");
      break;
    case TableColumnType::text:
      sink_text_slot(static_cast<char*>(data) + row * kTableTextSize, text);
      break;
  }
}

template <typename Integer>
void sink_number(TableWriter& w, Integer value) {
  sink_store(w, true, static_cast<int64_t>(value), static_cast<double>(value), nullptr);
}

// Opens the next field: the separator in CSV, the key in JSON Lines. False for a column left
// out, whose value is not written.
bool open_field(TableWriter& w) {
  const int column = w.column++;
  if (!kept(w, column)) return false;
  if (w.format == TableFormat::csv) {
    if (w.any_field) put_char(w, ',');
  } else {
    // The first key opens the object with {" and later ones with ,"; table_end_row closes it.
    put_text(w, w.any_field ? ",\"" : "{\"");
    put_text(w, w.columns[column].name);
    put(w, "\":", 2);
  }
  w.any_field = true;
  return true;
}

int format_unsigned128(TableUint128 value, char* out) {
  char digits[48];
  int n = 0;
  // A do loop, so that zero still gives the digit 0; digits come out lowest first and are reversed
  // into out.
  do {
    digits[n++] = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

}  // namespace

void table_start(TableWriter& w, int fd, TableFormat format, const TableSchema& schema,
                 uint64_t keep) {
  w.fd = fd;
  w.keep = keep;
  w.one_column = false;
  w.format = format;
  w.columns = schema.columns;
  w.column_count = schema.count;
  w.column = 0;
  w.any_field = false;
  w.length = 0;
  if (format == TableFormat::csv) {
    int written = 0;
    for (int i = 0; i < schema.count; ++i) {
      if (!kept(w, i)) continue;
      if (written++ > 0) put_char(w, ',');
      put_text(w, schema.columns[i].name);
    }
    w.one_column = written == 1;
    put_char(w, '\n');
  }
}

void table_start_sink(TableWriter& w, TableColumns& sink, const TableSchema& schema) {
  w.sink = &sink;
  w.fd = -1;
  // keep is rebuilt from the sink: a column with data is kept, so table_sink_skips steps over the
  // others.
  w.keep = 0;
  for (int c = 0; c < schema.count && c < kTableSinkColumns; ++c) {
    if (sink.data[c] != nullptr) w.keep |= uint64_t{1} << c;
  }
  w.columns = schema.columns;
  w.column_count = schema.count;
  w.column = 0;
  w.any_field = false;
  w.length = 0;
}

void table_put_unsigned(TableWriter& w, uint64_t value) {
  if (w.sink != nullptr) {
    sink_number(w, value);
    return;
  }
  if (!open_field(w)) return;
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  char text[24];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  put(w, text, static_cast<size_t>(n));
}

void table_put_signed(TableWriter& w, int64_t value) {
  if (w.sink != nullptr) {
    sink_number(w, value);
    return;
  }
  if (!open_field(w)) return;
  char text[48];
  int n = 0;
  // The magnitude is taken in 128 bits so that INT64_MIN, whose negation does not fit in int64,
  // prints as -9223372036854775808.
  TableUint128 magnitude = static_cast<TableUint128>(value);
  if (value < 0) {
    text[n++] = '-';
    magnitude = static_cast<TableUint128>(-static_cast<TableInt128>(value));
  }
  n += format_unsigned128(magnitude, text + n);
  put(w, text, static_cast<size_t>(n));
}

void table_put_text(TableWriter& w, const char* text) {
  if (w.sink != nullptr) {
    sink_store(w, false, 0, 0.0, text);
    return;
  }
  if (!open_field(w)) return;
  if (w.format == TableFormat::csv) {
    put_csv_text(w, text);
  } else {
    put_json_text(w, text);
  }
}

void table_put_hex_id(TableWriter& w, uint8_t id) {
  if (w.sink != nullptr) {
    sink_number(w, id);
    return;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[5] = {'0', 'x', kDigits[id >> 4], kDigits[id & 0xF], '\0'};
  // The hex text goes through table_text, so it counts as one field of its column and is quoted or
  // escaped like any text; a sink gets the integer instead.
  table_text(w, text);
}

void table_put_hex32(TableWriter& w, uint32_t value) {
  if (w.sink != nullptr) {
    sink_number(w, value);
    return;
  }
  constexpr char kDigits[] = "0123456789ABCDEF";
  char text[11] = {'0', 'x'};
  for (int i = 0; i < 8; ++i) text[2 + i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
  text[10] = '\0';
  table_text(w, text);
}

void table_put_seconds(TableWriter& w, TableInt128 num, TableInt128 den) {
  if (w.sink != nullptr) {
    // Millionths below 2^53 divided once, correctly rounded, give the double that the CSV's
    // six decimals read as.
    const auto micros = static_cast<int64_t>(seconds_micros(num, den));
    // For num 1, den 3, micros is 333333 and the double is 0.333333, the same number the CSV text
    // 0.333333 reads as.
    sink_store(w, true, micros, static_cast<double>(micros) / 1e6, nullptr);
    return;
  }
  if (!open_field(w)) return;
  char text[64];
  put(w, text, static_cast<size_t>(format_seconds(num, den, text)));
}

bool table_next_kept(const TableWriter& w) { return kept(w, w.column); }

void table_put_absent(TableWriter& w) {
  if (w.sink != nullptr) {
    sink_store(w, false, 0, 0.0, nullptr);
    return;
  }
  if (w.format == TableFormat::csv) {
    // The only column written, when absent, is an empty quoted field: not a blank line.
    if (open_field(w) && w.one_column) put(w, "\"\"", 2);
  } else {
    // Nothing is written, yet the column must still advance so that the next field gets its own
    // key.
    w.column += 1;
  }
}

void table_optional(TableWriter& w, bool present, uint64_t value) {
  if (present) {
    table_unsigned(w, value);
  } else {
    table_absent(w);
  }
}

void table_end_row(TableWriter& w) {
  if (w.sink != nullptr) {
    // The full callback takes the rows and sets row and capacity anew; the column count restarts
    // for the next row.
    if (++w.sink->row >= w.sink->capacity) w.sink->full(w.sink->context);
    w.column = 0;
    return;
  }
  // A row whose columns are all left out or absent is still written as {}, an empty JSON object.
  if (w.format == TableFormat::jsonl) put_text(w, w.any_field ? "}" : "{}");
  put_char(w, '\n');
  w.column = 0;
  w.any_field = false;
}

bool table_flush(TableWriter& w) {
  write_all(w, w.buffer, w.length);
  w.length = 0;
  return !w.failed;
}

namespace {

// Millionths of |num| / den, rounded half away from zero: (2 |num| 10^6 + den) / (2 den).
TableUint128 magnitude_micros(TableInt128 num, TableInt128 den) {
  const auto magnitude = static_cast<TableUint128>(num < 0 ? -num : num);
  const auto d = static_cast<TableUint128>(den);
  // For num 1, den 3: (2000000 + 3) / 6 = 333333; for num 5, den 10^7, half a millionth: (10^7 +
  // 10^7) / (2 * 10^7) = 1, so the half rounds up.
  return (magnitude * 2000000 + d) / (2 * d);
}

}  // namespace

TableInt128 seconds_micros(TableInt128 num, TableInt128 den) {
  const auto micros = static_cast<TableInt128>(magnitude_micros(num, den));
  return num < 0 ? -micros : micros;
}

int format_seconds(TableInt128 num, TableInt128 den, char* out) {
  const bool negative = num < 0;
  const TableUint128 micros = magnitude_micros(num, den);
  int n = 0;
  // The minus sign is dropped when the value rounds to zero, so -1 / 10^7 prints 0.000000 and not
  // -0.000000.
  if (negative && micros != 0) out[n++] = '-';
  n += format_unsigned128(micros / 1000000, out + n);
  out[n++] = '.';
  auto fraction = static_cast<uint32_t>(micros % 1000000);
  // The fraction is written right to left with leading zeros kept: 50 millionths give .000050.
  for (int i = 5; i >= 0; --i) {
    out[n + i] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  n += 6;
  out[n] = '\0';
  return n;
}
