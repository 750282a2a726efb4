#include "source/source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "report/output.h"

namespace {

// Fatal read error of part i's file.
[[noreturn]] void fail_read(const Source& s, int i, bool later_block) {
  fail_run(*s.report,
           later_block ? "\nUnable to read from file %s.\n" : "Unable to read from file %s.\n",
           s.parts[i].path);
}

// A read of the current part failed. Where the part began in this read after bytes of the
// parts before it, those bytes are handed over (the part's own are not) and the failure waits
// for the next read; else it is fatal now, as in one file.
size_t failed(Source& s, size_t part_start, bool later_block) {
  if (part_start == 0) fail_read(s, s.current, later_block);
  s.deferred = true;
  return part_start;
}

// What a part's file holds for it now: the extent's length where the file is that long or is
// no regular file (a pipe tells no size), else what the file has from the offset on.
uint64_t size_at_open(std::FILE* file, uint64_t offset, uint64_t limit) {
  struct stat info;
  if (::fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    return limit == kSourceToEnd ? 0 : limit;
  }
  const auto file_size = static_cast<uint64_t>(info.st_size);
  const uint64_t available = file_size > offset ? file_size - offset : 0;
  return available < limit ? available : limit;
}

// The bytes of part i as far as they are known: exact for an ended part; for the part being
// read at least those read; for a later one, its size at open.
uint64_t known_size(const Source& s, int i) {
  const SourcePart& p = s.parts[i];
  if (p.ended || i != s.current) return p.size;
  const uint64_t read = p.limit - s.left;
  return read > p.size ? read : p.size;
}

// The part whose bytes hold stream_offset, and the offset inside the part; -1 beyond the end.
int find_part(const Source& s, uint64_t stream_offset, uint64_t* in_part) {
  uint64_t start = 0;
  for (int i = 0; i < s.count; ++i) {
    const uint64_t size = known_size(s, i);
    if (stream_offset - start < size) {
      *in_part = stream_offset - start;
      return i;
    }
    start += size;
  }
  return -1;
}

// The current part has given all it has: its size is now what it gave. The next part, if
// any, becomes the current one; false at the end of the last.
bool step_to_next_part(Source& s) {
  SourcePart& p = s.parts[s.current];
  p.size = p.limit - s.left;
  p.ended = true;
  if (s.current + 1 >= s.count) return false;
  s.current += 1;
  s.file = s.parts[s.current].file;
  s.left = s.parts[s.current].limit;
  return true;
}

// Checks the count, before any file is opened.
void start_open(Source& s, int count, const char* path_past_the_table, Output& report) {
  source_close(s);
  s.report = &report;
  if (count < 1) fail_run(report, "Unable to read: no file was named.\n");
  if (count > kSourceMaxParts) {
    fail_run(report, "Unable to open file %s: one stream is read from 255 files at most.\n",
             path_past_the_table);
  }
}

// Opens part i of the source; an extent's file is set to its offset.
void open_part(Source& s, int i, const char* path, uint64_t offset, uint64_t length) {
  SourcePart& p = s.parts[i];
  p = SourcePart{};
  p.path = path;
  p.file_offset = offset;
  p.limit = length;
  p.file = std::fopen(path, "rb");
  if (p.file == nullptr) fail_run(*s.report, "Unable to open file %s for reading.\n", path);
  s.count = i + 1;  // from here on closed by source_close
  if (offset != 0 && (offset > static_cast<uint64_t>(INT64_MAX) ||
                      ::fseeko(p.file, static_cast<off_t>(offset), SEEK_SET) != 0)) {
    fail_run(*s.report, "Unable to read from file %s.\n", path);
  }
  p.size = size_at_open(p.file, offset, length);
}

void finish_open(Source& s) {
  s.current = 0;
  s.file = s.parts[0].file;
  s.left = s.parts[0].limit;
}

}  // namespace

void source_open(Source& s, const SourcePartSpec* parts, int count, Output& report) {
  start_open(s, count, count > kSourceMaxParts ? parts[kSourceMaxParts].path : nullptr, report);
  for (int i = 0; i < count; ++i) open_part(s, i, parts[i].path, parts[i].offset, parts[i].length);
  finish_open(s);
}

void source_open_files(Source& s, const char* const* paths, int count, Output& report) {
  start_open(s, count, count > kSourceMaxParts ? paths[kSourceMaxParts] : nullptr, report);
  for (int i = 0; i < count; ++i) open_part(s, i, paths[i], 0, kSourceToEnd);
  finish_open(s);
}

void source_close(Source& s) {
  s.deferred = false;
  for (int i = 0; i < s.count; ++i) {
    if (s.parts[i].file != nullptr) std::fclose(s.parts[i].file);
    s.parts[i].file = nullptr;
  }
  s.count = 0;
  s.current = 0;
  s.file = nullptr;
  s.left = 0;
}

size_t source_read_on(Source& s, uint8_t* buf, size_t got, size_t n, bool later_block) {
  if (s.count == 0) return got;
  if (s.deferred) fail_read(s, s.current, later_block);
  size_t part_start = 0;  // where the current part's bytes begin in buf, if it began in this read
  for (;;) {
    std::FILE* file = s.file;
    if (std::ferror(file) != 0) return failed(s, part_start, later_block);
    if (got == n) return got;
    if (s.left > 0 && std::feof(file) == 0) {
      const size_t want = n - got < s.left ? n - got : static_cast<size_t>(s.left);
      const size_t came = std::fread(buf + got, 1, want, file);
      got += came;
      s.left -= came;
      if (came == want) continue;
      if (std::ferror(file) != 0) return failed(s, part_start, later_block);
    }
    // The part ends here: at its length, or at its file's end.
    if (!step_to_next_part(s)) return got;
    part_start = got;
  }
}

int source_look_ahead(Source& s, uint8_t* scratch, int n) {
  if (s.count == 0) return 0;
  int got = 0;
  int i = s.current;
  uint64_t left = s.left;
  for (;;) {
    std::FILE* file = s.parts[i].file;
    const auto wanted = static_cast<size_t>(n - got);
    const size_t want = wanted < left ? wanted : static_cast<size_t>(left);
    size_t came = 0;
    bool failed = false;
    if (want > 0) {
      came = std::fread(scratch + got, 1, want, file);
      failed = std::ferror(file) != 0;
      std::clearerr(file);
      if (came > 0 && std::fseek(file, -static_cast<long>(came), SEEK_CUR) != 0) {
        fail_run(*s.report, "Unable to set file position.\n");
      }
    }
    got += static_cast<int>(came);
    if (got == n || failed || i + 1 >= s.count) return got;
    if (came < want || want == left) {
      // This part has no more: on to the next, from its start.
      i += 1;
      left = s.parts[i].limit;
      continue;
    }
    return got;
  }
}

size_t source_read_at(const Source& s, uint64_t stream_offset, uint8_t* buf, size_t n) {
  uint64_t in_part = 0;
  int i = find_part(s, stream_offset, &in_part);
  size_t got = 0;
  while (i >= 0 && i < s.count && got < n) {
    const SourcePart& p = s.parts[i];
    const uint64_t size = known_size(s, i);
    const uint64_t in_this = size - in_part;
    size_t want = n - got;
    if (in_this < want) want = static_cast<size_t>(in_this);
    const int fd = fileno(p.file);
    size_t came = 0;
    while (came < want) {
      const ssize_t r = ::pread(fd, buf + got + came, want - came,
                                static_cast<off_t>(p.file_offset + in_part + came));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      came += static_cast<size_t>(r);
    }
    got += came;
    if (came < want) break;
    i += 1;
    in_part = 0;
  }
  return got;
}

bool source_locate(const Source& s, uint64_t stream_offset, int* part, uint64_t* offset_in_file) {
  uint64_t in_part = 0;
  const int i = find_part(s, stream_offset, &in_part);
  if (i < 0) return false;
  *part = i;
  *offset_in_file = s.parts[i].file_offset + in_part;
  return true;
}
