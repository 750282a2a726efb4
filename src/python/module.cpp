// pssift._pssift: the reader (src/reader) for Python. The package around it (python/pssift)
// turns its ends into exceptions and its batches into tables; this file only moves rows into
// numpy arrays and releases the GIL while the decoders walk.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "reader/reader.h"
#include "stats/stream_stats.h"
#include "units/units.h"

namespace py = pybind11;

namespace {

// Maps a ReaderEnd to the kind string the Python package sees. The return after the switch answers
// a value outside the enum.
const char* end_name(ReaderEnd end) {
  switch (end) {
    case ReaderEnd::reading: return "reading";
    case ReaderEnd::done: return "done";
    case ReaderEnd::fatal: return "fatal";
    case ReaderEnd::io_error: return "io_error";
    case ReaderEnd::no_memory: return "no_memory";
  }
  return "reading";
}

const char* type_name(ReaderColumnType type) {
  switch (type) {
    case ReaderColumnType::integer: return "integer";
    case ReaderColumnType::seconds: return "seconds";
    case ReaderColumnType::text: return "text";
  }
  return "integer";
}

// An unknown name raises ValueError through pybind11 before anything is created. The message lists
// the names it accepts.
ReaderTable table_of(const std::string& name) {
  ReaderTable table;
  if (!reader_table_by_name(name.c_str(), table)) {
    throw py::value_error("unknown table '" + name +
                          "': one of packs, packets, units, navs, violations, check_units");
  }
  return table;
}

// A text column as a numpy "U" array as wide as its longest text (at least 1).
py::array text_column(const char* texts, size_t rows) {
  // The width starts at 1, so a batch with no rows or only empty texts still gets a valid U1
  // dtype.
  size_t width = 1;
  for (size_t r = 0; r < rows; ++r) {
    // strnlen is bounded by the slot size because a text that fills its slot has no terminating
    // NUL inside it.
    const size_t n = strnlen(texts + r * kReaderTextSize, kReaderTextSize);
    if (n > width) width = n;
  }
  const std::vector<py::ssize_t> shape = {static_cast<py::ssize_t>(rows)};
  py::array array(py::dtype("U" + std::to_string(width)), shape);
  // numpy's U dtype stores each character as a 4-byte code point, hence uint32_t. Each byte is
  // widened on its own, so a byte above 0x7F becomes the code point of the same value.
  auto* out = static_cast<uint32_t*>(array.mutable_data());
  for (size_t r = 0; r < rows; ++r) {
    const char* text = texts + r * kReaderTextSize;
    for (size_t i = 0; i < width; ++i) {
      const uint32_t c = i < kReaderTextSize ? static_cast<unsigned char>(text[i]) : 0u;
      out[r * width + i] = c;
      // At the first NUL the rest of the row is set to zero, the padding numpy expects in a U
      // array. The row's tail is never left as it came from the allocation.
      if (c == 0) {
        for (size_t k = i + 1; k < width; ++k) out[r * width + k] = 0;
        break;
      }
    }
  }
  return array;
}

// A column of numbers as a numpy array over the batch's own storage, which the array then
// owns (it is freed with the array): no copy.
template <typename Value>
py::array owned_column(void*& values, py::ssize_t rows) {
  // The capsule frees the buffer with delete[] of the same element type the batch allocated it
  // with. Nulling values stops reader_free_batch from freeing it a second time when the batch
  // goes.
  auto* data = static_cast<Value*>(values);
  py::capsule owner(data, [](void* p) { delete[] static_cast<Value*>(p); });
  values = nullptr;
  return py::array_t<Value>(rows, data, owner);
}

// The batch's columns; its columns of numbers pass to the arrays.
py::dict batch_columns(ReaderBatch& b) {
  py::dict columns;
  const auto rows = static_cast<py::ssize_t>(b.rows);
  for (int c = 0; c < b.column_count; ++c) {
    // A column left out by keep has no storage in the batch and gets no key in the dict.
    if ((b.keep >> c & 1) == 0) continue;
    const ReaderColumn& column = b.columns[c];
    switch (column.type) {
      case ReaderColumnType::integer:
        columns[column.name] = owned_column<int64_t>(b.values[c], rows);
        break;
      case ReaderColumnType::seconds:
        columns[column.name] = owned_column<double>(b.values[c], rows);
        break;
      case ReaderColumnType::text:
        // Text columns are copied into a new array, so their storage stays with the batch and is
        // freed with it.
        columns[column.name] = text_column(b.texts[c], b.rows);
        break;
    }
  }
  return columns;
}

// One reading of a file; see reader.h.
class PyReader {
 public:
  // The checks run before anything is allocated, so a bad argument raises ValueError and leaves no
  // reader behind.
  PyReader(std::vector<std::string> paths, const std::vector<std::string>& tables, bool check,
           size_t batch_rows, uint32_t listed, const std::vector<uint64_t>& keep)
      : paths_(std::move(paths)) {
    if (batch_rows == 0) throw py::value_error("batch_rows must be at least 1");
    if (paths_.empty()) throw py::value_error("no file given");
    if (paths_.size() > static_cast<size_t>(kReaderMaxFiles)) {
      throw py::value_error("more than " + std::to_string(kReaderMaxFiles) + " files");
    }
    // path_texts_ points into the strings of paths_. Both are members that are not changed after
    // this, so the pointers stay valid for the reader's life.
    for (const std::string& path : paths_) path_texts_.push_back(path.c_str());
    ReaderOptions options;
    options.paths = path_texts_.data();
    options.path_count = static_cast<int>(path_texts_.size());
    for (const std::string& name : tables) {
      // Each name sets its table's bit in a mask. Naming a table twice sets the same bit again.
      options.tables |= 1u << static_cast<unsigned>(table_of(name));
    }
    options.check = check;
    options.batch_rows = batch_rows;
    options.listed = listed;
    // Only as many masks as were given are copied, and at most kReaderTables. A table without one
    // keeps the default of ReaderOptions.
    for (size_t t = 0; t < keep.size() && t < static_cast<size_t>(kReaderTables); ++t) {
      options.keep[t] = keep[t];
    }
    reader_ = reader_create(options);
    // reader_create returns null only when it cannot allocate, and pybind11 turns std::bad_alloc
    // into Python's MemoryError.
    if (reader_ == nullptr) throw std::bad_alloc();
  }
  ~PyReader() { reader_destroy(reader_); }
  PyReader(const PyReader&) = delete;
  PyReader& operator=(const PyReader&) = delete;

  // use() marks the reader busy before the GIL is released. A second Python thread that calls in
  // during the walk then gets ValueError instead of entering the reader too. busy_ is cleared once
  // the GIL is held again.
  bool start() {
    Reader& reader = use();
    bool ok = false;
    {
      py::gil_scoped_release release;
      ok = reader_start(reader);
    }
    busy_ = false;
    return ok;
  }

  // The next batch as (table, {column: array}), or None when the reading is over.
  py::object next() {
    Reader& reader = use();
    ReaderBatch* batch = nullptr;
    {
      py::gil_scoped_release release;
      batch = reader_next(reader);
    }
    busy_ = false;
    if (batch == nullptr) return py::none();
    // From here the batch is freed on every way out, the throw below included. By the time it is
    // freed, batch_columns has taken its number columns away.
    const std::unique_ptr<ReaderBatch, void (*)(ReaderBatch*)> owned(batch, reader_free_batch);
    // A Ctrl-C caught while the GIL was released is raised here as KeyboardInterrupt, and the
    // batch just read is dropped.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    return py::make_tuple(reader_table_name(batch->table), batch_columns(*batch));
  }

  // (how it ended, the message, errno, the file it is about): "reading", "done", "fatal",
  // "io_error" or "no_memory".
  py::tuple end() const {
    // get(), not use(): the reader is only read here, and the GIL stays held.
    const Reader& reader = get();
    // The path may be null when no file is concerned; Python then gets an empty string.
    const char* path = reader_error_path(reader);
    return py::make_tuple(end_name(reader_end(reader)), std::string(reader_message(reader)),
                          reader_errno(reader), std::string(path != nullptr ? path : ""));
  }

  // The summary as pssift-check prints it, and its exit status; None without the check.
  py::object summary() const {
    const Reader& reader = get();
    char* text = nullptr;
    size_t size = 0;
    // The POSIX open_memstream gives a FILE whose output grows a malloc'd buffer. After fclose,
    // text and size hold the whole summary, and the buffer must be released with free.
    std::FILE* out = open_memstream(&text, &size);
    if (out == nullptr) throw std::bad_alloc();
    const int status = reader_print_summary(reader, out);
    std::fclose(out);
    std::string summary(text != nullptr ? text : "", size);
    std::free(text);
    // A negative status means there is no check model or the reading has not finished. Python then
    // gets None, and the text written so far is discarded.
    if (status < 0) return py::none();
    return py::make_tuple(summary, status);
  }

  // The summary's line of each stream: its fields as printed, and the rules broken.
  py::list streams() const {
    py::list lines;
    // A lambda without captures converts to the plain function pointer the C interface takes. The
    // list travels through the context pointer and is appended to once for each stream seen.
    reader_stream_lines(get(), &lines, [](void* context, const ReaderStreamLine& line) {
      py::dict fields;
      for (int i = 0; i < kReaderStreamFields; ++i) {
        fields[kReaderStreamFieldNames[i]] = line.fields[i];
      }
      py::dict broken;
      for (int r = 0; r < reader_rule_count(); ++r) {
        // Only rules broken at least once get a key, so a clean stream has an empty "broken" dict.
        if (line.broken[r] > 0) broken[reader_rule_name(r)] = line.broken[r];
      }
      fields["broken"] = broken;
      static_cast<py::list*>(context)->append(fields);
    });
    return lines;
  }

  void close() {
    // Refused while start or next is running in another thread. Otherwise the reader is freed at
    // once, and every later call raises "the reader is closed". The destructor then passes null to
    // reader_destroy, which returns at once.
    if (busy_) throw py::value_error("the reader is in use");
    reader_destroy(reader_);
    reader_ = nullptr;
  }

 private:
  const Reader& get() const {
    if (reader_ == nullptr) throw py::value_error("the reader is closed");
    return *reader_;
  }
  // The reader for one call at a time (the GIL is released while it walks).
  Reader& use() {
    // This is the only place busy_ is set; start and next clear it after the walk returns.
    if (reader_ == nullptr) throw py::value_error("the reader is closed");
    if (busy_) throw py::value_error("the reader is in use by another thread");
    busy_ = true;
    return *reader_;
  }

  std::vector<std::string> paths_;
  std::vector<const char*> path_texts_;
  // Owned here and freed by reader_destroy in close or in the destructor; null after close.
  Reader* reader_ = nullptr;
  bool busy_ = false;
};

// Lists the schema of a table by name; no reader is needed, so Python can see the columns before
// reading.
py::list table_columns(const std::string& name) {
  int count = 0;
  const ReaderColumn* columns = reader_columns(table_of(name), count);
  py::list out;
  for (int c = 0; c < count; ++c) {
    out.append(py::make_tuple(columns[c].name, type_name(columns[c].type), columns[c].absent,
                              columns[c].hex));
  }
  return out;
}

}  // namespace

// Defaults: batches of 65536 rows, listed 20, and an empty keep, which leaves every table's
// default columns.
PYBIND11_MODULE(_pssift, m) {
  m.doc() = "psSIFT's reader: one walk of the decoders, the tables as numpy columns";
  m.def("columns", &table_columns, py::arg("table"),
        "The columns of a table: (name, 'integer'|'seconds'|'text', absent sentinel, hex).");
  m.def("tables", []() {
    py::list names;
    for (int t = 0; t < kReaderTables; ++t) {
      names.append(reader_table_name(static_cast<ReaderTable>(t)));
    }
    return names;
  }, "The names of the tables.");
  m.def("check_tables", []() {
    py::list names;
    for (int t = 0; t < kReaderTables; ++t) {
      const auto table = static_cast<ReaderTable>(t);
      if (reader_table_of_check(table)) names.append(reader_table_name(table));
    }
    return names;
  }, "The names of the tables that need pssift-check's buffer model.");
  m.def("stream_name", [](int stream_id, int substream) {
    // -1 is the only negative substream allowed; it means none, and the substream is then passed
    // as 0 with has_substream false.
    if (stream_id < 0 || stream_id > 255 || substream < -1 || substream > 255) {
      throw py::value_error("stream_id is 0 to 255, substream -1 (none) or 0 to 255");
    }
    char name[kStreamNameSize];
    units_stream_name(StreamKey{static_cast<uint8_t>(stream_id), substream >= 0,
                                static_cast<uint8_t>(substream >= 0 ? substream : 0)},
                      name);
    return std::string(name);
  }, py::arg("stream_id"), py::arg("substream") = -1,
     "The name the tables give a stream (their stream column): by its stream_id, and by its\n"
     "substream in DVD files (-1, the column's absent value, for none).");
  m.def("rules", []() {
    py::list names;
    for (int r = 0; r < reader_rule_count(); ++r) names.append(reader_rule_name(r));
    return names;
  }, "The names of pssift-check's rules, in its order.");
  py::class_<PyReader>(m, "Reader", "One reading of a stream file (see pssift.batches).")
      .def(py::init<std::vector<std::string>, const std::vector<std::string>&, bool, size_t,
                    uint32_t, const std::vector<uint64_t>&>(),
           py::arg("paths"), py::arg("tables"), py::arg("check") = false,
           py::arg("batch_rows") = 65536, py::arg("listed") = 20,
           py::arg("keep") = std::vector<uint64_t>())
      .def("start", &PyReader::start, "Opens the stream; False when the reading ended there.")
      .def("next", &PyReader::next, "The next batch (table, columns), or None at the end.")
      .def("end", &PyReader::end, "How the reading ended: (kind, message, errno, file).")
      .def("summary", &PyReader::summary, "After the end: (summary text, exit status) or None.")
      .def("streams", &PyReader::streams, "After the end: the summary's line of each stream.")
      .def("close", &PyReader::close, "Frees the reader at once.");
}
