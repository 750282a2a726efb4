// The reader: one walk of psSIFT's decoders that serves every table of pssift-probe (packs,
// packets, units, navs) and of pssift-check (violations, check_units) at once, as columns of
// values in batches of rows instead of text. The rows come from the programs' own row functions
// (probe/tables.h, check/program.h) through a table writer with a sink (table/table.h), so a
// value here is the value of the CSV's field.
//
// The caller creates a reader, starts it (the stream is opened) and asks for batches until
// there are none; a batch is handed over when it holds batch_rows rows, and the last one of
// each table at the end. The walk goes on only while the caller asks, so the memory held is a
// few batches whatever the size of the stream.
//
// A fatal condition of the stream (psSIFT's decoders call the output's on_fatal and would end
// the program when it returns) does not end the program here: the reader's on_fatal jumps
// (longjmp) back to the reader's own frame, out of the decoders. That skips only decoder frames
// of trivially destructible locals; the decoders hold nothing but the state's own fields (the
// input file is the reader's FILE*, closed by the reader), so nothing leaks. The tables are then
// finished as the programs finish them at a fatal condition (the data end where the failing
// element begins), their last batches handed over, and the end tells the message.
//
// Everything is allocated when the reader is created or started and per batch; nothing per
// pack, packet or byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rules/rules.h"
#include "table/table.h"

// The tables and their columns are the schemas of table/schema.h.
using ReaderTable = TableId;
inline constexpr int kReaderTables = kTableCount;

// How a column's values are kept: integers (int64, an absent value is the column's sentinel),
// seconds (double, an absent value is NaN) or texts (kReaderTextSize bytes each, "" absent).
using ReaderColumnType = TableColumnType;
using ReaderColumn = TableColumn;

inline constexpr int kReaderMaxColumns = kTableSinkColumns;
inline constexpr size_t kReaderTextSize = kTableTextSize;

const char* reader_table_name(ReaderTable table);
// The table of that name; false when there is none.
bool reader_table_by_name(const char* name, ReaderTable& out);
// The columns of a table, in the order of the CSV.
const ReaderColumn* reader_columns(ReaderTable table, int& count);
// The table is one of pssift-check's (it needs the buffer model).
inline bool reader_table_of_check(ReaderTable table) { return table_schema(table).check; }

// Rows of one table, column by column: column c of row r is values[c][r] (integer columns as
// int64_t, seconds as double) or texts[c] + r * kReaderTextSize.
struct ReaderBatch {
  ReaderTable table = ReaderTable::packs;
  size_t rows = 0;
  size_t capacity = 0;
  int column_count = 0;
  const ReaderColumn* columns = nullptr;
  uint64_t keep = ~uint64_t{0};  // the columns held (bit c for column c); the others are null
  void* values[kReaderMaxColumns] = {};
  char* texts[kReaderMaxColumns] = {};
  ReaderBatch* next = nullptr;  // the queue of batches ready
};

// Frees the batch and the columns it still holds. A caller may take a column of numbers for
// its own (values[c] set to null): it is an array of int64_t or double, freed with delete[].
void reader_free_batch(ReaderBatch* batch);

struct ReaderOptions {
  const char* path = nullptr;
  uint32_t tables = 0;     // bit t for ReaderTable t
  bool check = false;      // run the buffer model (also when a table of the check is asked for)
  size_t batch_rows = 65536;
  uint32_t listed = 20;    // violations of each rule kept for the check's summary
  // Per table, the columns its batches hold (bit c for column c); the fields of the others are
  // not worked out.
  uint64_t keep[kReaderTables] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0},
                                  ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
};

// How the reading ended (or not yet).
enum class ReaderEnd : uint8_t {
  reading,    // batches may still come
  done,       // the data ended
  fatal,      // a fatal condition of the stream: reader_message
  io_error,   // the file could not be opened or read: reader_errno, reader_message
  no_memory,  // a batch or a layer could not be allocated
};

struct Reader;

// Null when out of memory. options.path must outlive the reader.
Reader* reader_create(const ReaderOptions& options);
void reader_destroy(Reader* reader);

// Opens the stream and finds its first pack; false when the reading ended there (reader_end).
bool reader_start(Reader& reader);
// The next batch ready, walking on as far as it takes; null when the reading is over. The
// caller owns the batch (reader_free_batch).
ReaderBatch* reader_next(Reader& reader);

ReaderEnd reader_end(const Reader& reader);
const char* reader_message(const Reader& reader);  // one line, psSIFT's words
int reader_errno(const Reader& reader);             // for io_error

// After the reading, with the check: the summary as pssift-check prints it, and its exit
// status (0 pass, 1 fail); -1 when there is no check.
int reader_print_summary(const Reader& reader, std::FILE* out);

// After the reading, with the check: the summary's line of each stream, in its order.
struct ReaderStreamLine {
  const char* fields[10] = {};  // stream, buffer, units, inferred, untimed, peak, peak%, pack,
                                // min_slack_ms, unit: the texts the summary prints
  uint64_t broken[kRuleCount] = {};  // violations of the i-th rule (reader_rule_name(i))
};
inline constexpr int kReaderStreamFields = 10;
extern const char* const kReaderStreamFieldNames[kReaderStreamFields];
// Calls line(context, ...) for each stream; false when there is no check.
bool reader_stream_lines(const Reader& reader, void* context,
                         void (*line)(void* context, const ReaderStreamLine& line));
// The rules, in their order (rules/rules.h): the i-th is named reader_rule_name(i).
int reader_rule_count();
const char* reader_rule_name(int rule);
