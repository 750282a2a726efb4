// The program around the model: its command line, the run over a file, the summary and the
// two CSV files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "check/check_state.h"
#include "reader/reader.h"
#include "state/analysis_state.h"
#include "stats/stream_stats.h"
#include "table/table.h"

struct CheckOptions {
  // The stream: one file, or several read one after the other as one stream.
  const char* paths[kReaderMaxFiles] = {};
  int path_count = 0;
  const char* csv = nullptr;    // --csv VIOLATIONS
  const char* units = nullptr;  // --units UNITS
  uint32_t max = 20;            // --max N
  RuleMask ignored = 0;         // --ignore (rule_bit)
};

// Exit statuses: 0 no rule broken, 1 a rule broken or a fatal condition of the stream, 2 a bad
// command line, a file that cannot be opened or read, an output that cannot be written.
inline constexpr int kCheckPass = 0;
inline constexpr int kCheckFail = 1;
inline constexpr int kCheckTrouble = 2;

// -1 when the program goes on, else the exit status (after --help, --version or an error).
int parse_check_command_line(int argc, char** argv, CheckOptions& options);
int run_check(const CheckOptions& options);

// What the summary needs of the run besides the model.
struct CheckRunInfo {
  const char* const* paths = nullptr;  // the stream's files, in their order
  int path_count = 0;
  bool is_mpeg2 = false;
  bool dvd = false;
  bool fatal = false;
  char message[512] = {};  // the fatal message, one line
  bool head_only = false;  // the summary stops after the stream table and its notes
};

// The model's configuration for the stream the decoders have opened in state (the rules it
// applies follow the file's kind).
CheckConfig check_config_of(const AnalysisState& state);
// One line of psSIFT's fatal message, without its leading and trailing line breaks.
void copy_fatal_message(const char* message, char* out, size_t size);
// The message is of a file that cannot be opened or read, not of the stream.
bool unreadable_message(const char* message);

// The summary on out; returns the exit status it states (0 or 1).
int print_check_summary(std::FILE* out, const CheckState& st, const CheckRunInfo& info);

// One stream's line of the summary: its fields as the summary prints them ("-" where there is
// none; buffer may read "size unknown" or "not modelled"). The rules it broke are s.counts.
struct CheckStreamLine {
  char stream[kStreamNameSize] = {};
  char buffer[24] = {};
  char units[24] = {};
  char inferred[24] = {};
  char untimed[24] = {};
  char peak[24] = {};
  char peak_percent[48] = {};
  char pack[24] = {};
  char min_slack_ms[64] = {};
  char unit[24] = {};
};
void check_stream_line(const CheckState& st, const CheckStream& s, CheckStreamLine& line);

// A row of the violations table and of the check_units table (table/schema.h).
void write_violation_row(TableWriter& w, const CheckViolation& v);
void write_unit_row(TableWriter& w, const CheckUnitRow& row);

