// The reader: the one walk of psSIFT's decoders under every program that reads a stream as
// data. One observer set feeds whichever are asked for of the tables of pssift-probe (packs,
// packets, units, navs), the buffer model of pssift-check (violations, check_units, the
// summary) and the DVD layer. pssift-probe and pssift-check hand it their own table writers
// (CSV or JSON Lines text, see table/table.h); the Python module leaves a table's writer unset
// and takes its rows as columns of values in batches instead. Either way the rows come from
// the programs' own row functions (probe/tables.h, check/program.h), so a value in a batch is
// the value of the CSV's field.
//
// The stream is one file or several read one after the other as one stream (a title's VOB
// files, a recording cut into pieces), offsets running across them.
//
// The caller creates a reader, opens the stream (reader_open, or reader_start does it), starts
// the tables (reader_start) and asks for batches until there are none (reader_next; with no
// batched table, reader_walk reads to the end at once). A batch is handed over when it holds
// batch_rows rows, and the last one of each table at the end. The walk goes on only while the
// caller asks, so the memory held is a few batches whatever the size of the stream.
//
// A fatal condition of the stream (psSIFT's decoders call the output's on_fatal and would end
// the program when it returns) does not end the program here: the reader's on_fatal jumps
// (longjmp) back to the reader's own frame, out of the decoders. That skips only decoder frames
// of trivially destructible locals; the decoders hold nothing but the state's own fields (the
// input files are the reader's, closed by the reader), so nothing leaks. The tables are then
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
struct CheckViolation;
struct DvdNavRow;
struct Observer;
struct SourcePartSpec;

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

inline constexpr int kReaderMaxFiles = 255;

struct ReaderOptions {
  // The stream: paths[0..path_count) read one after the other as one stream; or, with
  // path_count 0, path alone.
  const char* path = nullptr;
  const char* const* paths = nullptr;
  int path_count = 0;
  // Or the stream as parts (extents of files, a disc's VOBS: parts[0..part_count)), read in
  // place of the paths; such a stream is a DVD stream whatever its paths say, and the summary
  // names no file.
  const SourcePartSpec* parts = nullptr;
  int part_count = 0;
  // The summary without its listing of violations and its verdict (a disc's VOBS, whose rows
  // the disc lists with its own).
  bool summary_head_only = false;
  uint32_t tables = 0;     // bit t for ReaderTable t
  bool check = false;      // run the buffer model (also when a table of the check is asked for)
  size_t batch_rows = 65536;
  uint32_t listed = 20;    // violations of each rule kept for the check's summary
  uint64_t ignored = 0;    // the check's rules neither judged nor counted (rule_bit, rules/rules.h)
  // A file that cannot be opened is told with its errno (reader_errno, and a message with the
  // system's words) before the decoders try it; else in psSIFT's own words, as the programs
  // print them.
  bool errno_messages = true;
  // Per table, the caller's writer (started on its output by the caller): the rows are written
  // there as text and no batches come of that table. Null: batches.
  TableWriter* writers[kReaderTables] = {};
  // Per table, the columns its batches hold (bit c for column c); the fields of the others are
  // not worked out.
  uint64_t keep[kReaderTables] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0},
                                  ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
  // The caller's own observer (a disc's VOBS gatherer), told of every pack, system header,
  // packet and payload span after the reader's layers; null: none. Its calls may be null.
  const Observer* also = nullptr;
  // With the check on a DVD stream: the DVD layer's row of each NAV pack, in file order, to
  // nav_row(nav_context, row); null: none.
  void (*nav_row)(void* context, const DvdNavRow& row) = nullptr;
  void* nav_context = nullptr;
  // With the check: each violation as the model gives it, in the order of the violations CSV,
  // to violation(violation_context, v); null: none.
  void (*violation)(void* context, const CheckViolation& v) = nullptr;
  void* violation_context = nullptr;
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

// Null when out of memory (or more than kReaderMaxFiles paths). The paths, their array and
// the writers must outlive the reader.
Reader* reader_create(const ReaderOptions& options);
void reader_destroy(Reader* reader);

// Opens the stream and finds its first pack; false when the reading ended there (reader_end).
bool reader_open(Reader& reader);
// After the stream is open (reader_open, here when not done yet): what was found of it.
struct ReaderStream {
  bool is_mpeg2 = false;
  bool is_vob = false;  // the first file's path says so
};
ReaderStream reader_stream(const Reader& reader);
// Starts the tables, the units, the model and the DVD layer asked for; false when the reading
// ended there (reader_end).
bool reader_start(Reader& reader);
// The next batch ready, walking on as far as it takes; null when the reading is over. The
// caller owns the batch (reader_free_batch).
ReaderBatch* reader_next(Reader& reader);
// Walks to the end of the stream, for a caller whose tables all go to its own writers.
void reader_walk(Reader& reader);

// The way back from an offset of the stream to its file: that file's path and the offset in
// it (null path: past the end). Exact for every byte read so far; the files stay open, so
// after the reading too, until reader_destroy.
struct ReaderPlace {
  const char* path = nullptr;
  uint64_t offset = 0;
  int part = 0;  // the file's (or part's) index
};
ReaderPlace reader_place(const Reader& reader, uint64_t stream_offset);

ReaderEnd reader_end(const Reader& reader);
// Once the reading is over: where the data ended (the end of the stream, or the first byte of
// the element a fatal condition stopped at).
uint64_t reader_data_end(const Reader& reader);
const char* reader_message(const Reader& reader);  // one line, psSIFT's words
int reader_errno(const Reader& reader);             // for io_error
const char* reader_error_path(const Reader& reader);  // for io_error: the file, or null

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
