// The reader's outputs: the columns of each table, and the batches a table's own writer fills
// when the caller gives it none (see reader.h).
#include <cstdint>
#include <cstring>
#include <new>

#include "reader/reader_state.h"

namespace {


// Allocates a batch of capacity rows, with storage only for the columns whose bit is set in keep:
// int64_t or double for numbers, and kReaderTextSize bytes per row for text. One failed allocation
// frees all that was made and returns null, so the caller gets either a whole batch or none.
ReaderBatch* new_batch(ReaderTable table, size_t capacity, uint64_t keep) {
  auto* b = new (std::nothrow) ReaderBatch();
  if (b == nullptr) return nullptr;
  const TableSchema& info = table_schema(table);
  b->table = table;
  b->capacity = capacity;
  b->column_count = info.count;
  b->columns = info.columns;
  b->keep = keep;
  for (int c = 0; c < info.count; ++c) {
    if ((keep >> c & 1) == 0) continue;
    bool ok = true;
    switch (info.columns[c].type) {
      case ReaderColumnType::integer:
        b->values[c] = new (std::nothrow) int64_t[capacity];
        ok = b->values[c] != nullptr;
        break;
      case ReaderColumnType::seconds:
        b->values[c] = new (std::nothrow) double[capacity];
        ok = b->values[c] != nullptr;
        break;
      case ReaderColumnType::text:
        b->texts[c] = new (std::nothrow) char[capacity * kReaderTextSize];
        ok = b->texts[c] != nullptr;
        break;
    }
    if (!ok) {
      reader_free_batch(b);
      return nullptr;
    }
  }
  return b;
}

// The ready batches form a FIFO through their next pointers, so reader_next hands them over in the
// order they filled.
void enqueue(Reader& rd, ReaderBatch* b) {
  b->next = nullptr;
  if (rd.ready_tail != nullptr) {
    rd.ready_tail->next = b;
  } else {
    rd.ready_head = b;
  }
  rd.ready_tail = b;
}

ReaderBatch* pop_ready(Reader& rd) {
  ReaderBatch* b = rd.ready_head;
  if (b == nullptr) return nullptr;
  rd.ready_head = b->next;
  // When the last batch leaves, the tail is cleared too; otherwise the next enqueue would link
  // onto a batch already handed over.
  if (rd.ready_head == nullptr) rd.ready_tail = nullptr;
  b->next = nullptr;
  return b;
}

// Points the writer's columns at the batch's (none when there is no batch: the rows are then
// dropped, and the reading ends for want of memory).
void aim_sink(ReaderOutput& out) {
  TableColumns& sink = out.sink;
  const TableSchema& info = table_schema(out.table);
  ReaderBatch* b = out.current;
  for (int c = 0; c < info.count; ++c) {
    sink.type[c] = info.columns[c].type;
    sink.absent[c] = info.columns[c].absent;
    // With no batch, every column points to null and the capacity is SIZE_MAX. The writer then
    // never calls sink_full again, and its rows go nowhere.
    sink.data[c] = b == nullptr ? nullptr
                   : info.columns[c].type == ReaderColumnType::text
                       ? static_cast<void*>(b->texts[c])
                       : b->values[c];
  }
  sink.row = 0;
  sink.capacity = b != nullptr ? b->capacity : SIZE_MAX;
}

// On failure out_of_memory is set. The walk stops at its next step and the reading ends as
// no_memory.
bool next_batch(ReaderOutput& out) {
  Reader& rd = *out.reader;
  out.current = new_batch(out.table, rd.options.batch_rows,
                          rd.options.keep[static_cast<int>(out.table)]);
  if (out.current == nullptr) rd.out_of_memory = true;
  aim_sink(out);
  return out.current != nullptr;
}

// The batch is full: it is handed over and the next one started.
void sink_full(void* context) {
  auto& out = *static_cast<ReaderOutput*>(context);
  if (out.current != nullptr) {
    // The full batch's row count is the sink's row. With batch_rows 65536, it is handed over
    // holding 65536 rows.
    out.current->rows = out.sink.row;
    enqueue(*out.reader, out.current);
  }
  next_batch(out);
}

}  // namespace

// Hands over the rows written so far of every table as their last batches. A batch with 0 rows is
// freed rather than queued, so Python never gets an empty batch. The sink is then re-aimed at no
// batch.
void reader_hand_over_rest(Reader& rd) {
  for (ReaderOutput& out : rd.outputs) {
    if (out.current == nullptr) continue;
    out.current->rows = out.sink.row;
    if (out.current->rows > 0) {
      enqueue(rd, out.current);
    } else {
      reader_free_batch(out.current);
    }
    out.current = nullptr;
    aim_sink(out);
  }
}

// A writer given in the options is used as it is, with no batches. Otherwise the table's own
// writer fills batches, and batched records that at least one table does.
void reader_start_output(Reader& rd, ReaderTable table) {
  ReaderOutput& out = rd.outputs[static_cast<int>(table)];
  out.reader = &rd;
  out.table = table;
  out.writer = rd.options.writers[static_cast<int>(table)];
  if (out.writer != nullptr) return;
  rd.batched = true;
  out.writer = &out.own;
  out.sink.context = &out;
  out.sink.full = sink_full;
  next_batch(out);
  table_start_sink(out.own, out.sink, table_schema(table));
}

ReaderBatch* reader_pop_ready(Reader& rd) { return pop_ready(rd); }

// Frees every batch that is still being filled and every batch that is ready but was never taken.
void reader_free_outputs(Reader& rd) {
  for (ReaderOutput& out : rd.outputs) {
    reader_free_batch(out.current);
    out.current = nullptr;
  }
  while (ReaderBatch* b = pop_ready(rd)) reader_free_batch(b);
}

// A seconds column was allocated as double[] and the others as int64_t[], so each is deleted
// through its own type. delete[] of a null pointer does nothing, so a column never allocated, or
// taken by Python, is skipped.
void reader_free_batch(ReaderBatch* batch) {
  if (batch == nullptr) return;
  for (int c = 0; c < kReaderMaxColumns; ++c) {
    if (batch->columns != nullptr && c < batch->column_count &&
        batch->columns[c].type == ReaderColumnType::seconds) {
      delete[] static_cast<double*>(batch->values[c]);
    } else {
      delete[] static_cast<int64_t*>(batch->values[c]);
    }
    delete[] batch->texts[c];
  }
  delete batch;
}

const char* reader_table_name(ReaderTable table) { return table_schema(table).name; }

bool reader_table_by_name(const char* name, ReaderTable& out) { return table_by_name(name, out); }

const ReaderColumn* reader_columns(ReaderTable table, int& count) {
  const TableSchema& info = table_schema(table);
  count = info.count;
  return info.columns;
}

