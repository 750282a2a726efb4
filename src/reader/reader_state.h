// What a reader holds (see reader.h): its options, the decoders' state, the tables' outputs and
// the layers the observer feeds. Shared by the reader's files only.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "check/check_state.h"
#include "check/program.h"
#include "probe/rows.h"
#include "reader/reader.h"
#include "state/analysis_state.h"
#include "table/table.h"

// One table's writer: the caller's, or the reader's own that fills batches.
struct ReaderOutput {
  Reader* reader = nullptr;
  ReaderTable table = ReaderTable::packs;
  TableWriter* writer = nullptr;  // where the rows go: &own or the caller's
  TableColumns sink;              // own: the current batch's columns
  TableWriter own;
  ReaderBatch* current = nullptr;
};

struct Reader {
  ReaderOptions options;
  const char* paths[kReaderMaxFiles] = {};
  int path_count = 0;

  AnalysisState state;  // holds the 1 MiB input block
  Observer observer;
  uint32_t code = 0;    // the next start code of the walk
  bool opened = false;
  bool started = false;
  bool walk_ended = false;
  bool finished = false;
  ReaderEnd end = ReaderEnd::reading;
  uint64_t data_end = 0;  // where the data ended, once finished
  char message[512] = {};
  int error = 0;
  const char* error_path = nullptr;  // the file an io_error is about
  std::jmp_buf jump;

  ReaderOutput outputs[kReaderTables];
  bool batched = false;  // some table comes as batches
  ReaderBatch* ready_head = nullptr;
  ReaderBatch* ready_tail = nullptr;
  bool out_of_memory = false;

  // The tables of pssift-probe as the walk goes.
  ProbeRows rows;

  // The buffer model of pssift-check.
  CheckState* model = nullptr;
  CheckRunInfo info;
};

inline bool reader_wants(const Reader& rd, ReaderTable table) {
  return (rd.options.tables >> static_cast<unsigned>(table) & 1) != 0;
}

inline TableWriter& reader_writer(Reader& rd, ReaderTable table) {
  return *rd.outputs[static_cast<int>(table)].writer;
}

// batches.cpp: the outputs of the tables.
// Points the table's output at the caller's writer or at a first batch of its own.
void reader_start_output(Reader& rd, ReaderTable table);
// The rows so far of every batched table, as their last batches.
void reader_hand_over_rest(Reader& rd);
ReaderBatch* reader_pop_ready(Reader& rd);
void reader_free_outputs(Reader& rd);
