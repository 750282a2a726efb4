// The source of a run's bytes: an ordered list of parts read one after another as one stream.
//
// A part is a whole file, read to its end, or an extent of a file: a byte offset and a length
// inside it. Several parts may name the same file (each has a stream of its own). Stream
// offsets are 64-bit and run across the parts; a part of 0 bytes adds nothing and is stepped
// over. Every file is opened when the source is opened, and the files are read through stdio,
// one part after the other, by the bit reader (src/bitstream) and nothing else; the bytes of
// any offset already read can be had again by source_read_at, which reads the parts'
// descriptors by position and leaves the stdio streams where they are.
//
// Failures end the run through fail_run with the messages of one file, naming the part's
// file: "Unable to open file %s for reading.\n" when it cannot be opened, and "Unable to read
// from file %s.\n" when a read fails ("\n" in front after the first block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Output;

inline constexpr int kSourceMaxParts = 255;
// The length of a part that is its file from its offset to the end.
inline constexpr uint64_t kSourceToEnd = UINT64_MAX;

// A part as it is asked for. The path's text must outlive the source (it names the part in
// messages and rows); the array of specs need not.
struct SourcePartSpec {
  const char* path = nullptr;
  uint64_t offset = 0;             // where the part begins in its file
  uint64_t length = kSourceToEnd;  // bytes; an extent that runs past its file's end ends there
};

// Written by source_open for each part it opens, and only read behind it: no initial values,
// so that a state in static storage starts with no per-part work.
struct SourcePart {
  const char* path;
  std::FILE* file;
  uint64_t file_offset;
  uint64_t limit;  // bytes to be read at most: the extent's length, or kSourceToEnd
  // Bytes of the part: once it has been read to its end (ended), exactly those read; before,
  // what its file held when it was opened.
  uint64_t size;
  bool ended;
};

struct Source {
  SourcePart parts[kSourceMaxParts];
  int32_t count = 0;
  // The part being read and its file; left: the bytes it may still give (counted down from
  // its limit, so a whole file never runs out of it).
  int32_t current = 0;
  std::FILE* file = nullptr;
  uint64_t left = 0;
  Output* report = nullptr;  // where the fatal messages go
  // A read of the current part failed after the bytes of the parts before it in the same
  // read: those were handed over, and the next read fails with the part's message.
  bool deferred = false;
};

// Opens every part's file in order (an extent's file is set to its offset) and stands at the
// first byte of the stream. Fatal when a file cannot be opened or set to its offset, when
// count is below 1 or above kSourceMaxParts. Closes what the source had open before.
void source_open(Source& s, const SourcePartSpec* parts, int count, Output& report);

// The same for whole files.
void source_open_files(Source& s, const char* const* paths, int count, Output& report);

// Closes every file; the source is empty afterwards. Safe on a source never opened or opened
// only in part.
void source_close(Source& s);

// Reads on, from the current part across as many parts as it takes: n bytes into buf, fewer
// only at the end of the stream. A failed read is fatal; later_block puts "\n" in front of
// its message. A part that fails in the read where it begins, after bytes of the parts before
// it, costs none of those: they come short (source_failed tells why) and the next read fails.
inline size_t source_read(Source& s, uint8_t* buf, size_t n, bool later_block);

// The rest of source_read: buf holds the got bytes that the current file gave (a read that
// came short, or none when the part had fewer than n left); fills it up to n.
size_t source_read_on(Source& s, uint8_t* buf, size_t got, size_t n, bool later_block);

// Up to n (1 to 4) bytes behind the bytes read so far, without consuming them: each file read
// is put back by fseek. Returns how many came: fewer only where the stream ends or a read
// fails (its error indicator cleared, so that the next read is judged on its own). Fatal
// ("Unable to set file position.\n") when a file cannot be put back.
int source_look_ahead(Source& s, uint8_t* scratch, int n);

// Up to n bytes from stream_offset on, across parts, read by position (pread): the bytes
// read. Fewer where the stream ends or a read fails.
size_t source_read_at(const Source& s, uint64_t stream_offset, uint8_t* buf, size_t n);

// The part that holds the byte at stream_offset and the byte's offset in that part's file;
// false beyond the end of the stream. Exact for every byte read so far; further on, as the
// files' sizes were when they were opened. Parts of 0 bytes hold no byte.
bool source_locate(const Source& s, uint64_t stream_offset, int* part, uint64_t* offset_in_file);

inline int source_part_count(const Source& s) { return s.count; }

// The last read came short because a part failed, not because the stream ended.
inline bool source_failed(const Source& s) { return s.deferred; }

// The path of part i as it was given; nullptr for an index out of range.
inline const char* source_part_path(const Source& s, int i) {
  return i >= 0 && i < s.count ? s.parts[i].path : nullptr;
}

// Bytes read from the current part so far.
inline uint64_t source_part_read(const Source& s) {
  return s.count > 0 ? s.parts[s.current].limit - s.left : 0;
}

// One read of the current file while the part has n bytes left; anything else (the part or
// the file ending, a read error, the next parts) out of line.
inline size_t source_read(Source& s, uint8_t* buf, size_t n, bool later_block) {
  size_t got = 0;
  if (s.left >= n && !s.deferred) {
    got = std::fread(buf, 1, n, s.file);
    s.left -= got;
  }
  if (got < n) got = source_read_on(s, buf, got, n, later_block);
  return got;
}
