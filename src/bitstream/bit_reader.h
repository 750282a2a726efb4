// The buffered bit reader: the only access to the input stream.
//
// Bits come most significant first, bytes in stream order. The stream is a source (one file,
// or several files and extents of files read one after another, see source/source.h), read in
// blocks of kBlockSize bytes that run across the parts' boundaries: a block is short only at
// the end of the stream. Every bit at or beyond the end of the data reads as 0, so decoders
// read on by their counts and the dispatch loop decides by at_end() when to stop.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "source/source.h"

struct Output;

inline constexpr int32_t kBlockSize = 1048576;

struct BitReader {
  // On a cache-line boundary wherever the reader lies: the system copies every block into it,
  // and that copy runs measurably slower (about 4 % of a level-3 run) into a buffer that
  // starts inside a cache line.
  alignas(64) uint8_t buffer[kBlockSize];
  int32_t byte_index = 0;       // index of the byte that holds the next bit
  int32_t bit_index = 8;        // bits of that byte not yet consumed, 8 down to 1
  int32_t bytes_in_buffer = 0;  // valid bytes in buffer
  uint64_t bit_position = 0;    // bits consumed since the start of the stream
  uint64_t blocks_read = 0;     // blocks filled so far (tells the first block from later ones)
  bool at_end = false;
  Source source;  // the files, and where the fatal messages go
};

// Opens path and reads the first block. Prints "Unable to open file %s for reading.\n" or
// "Unable to read from file %s.\n" through report and exits with status 1 on failure.
void open_input(BitReader& r, const char* path, Output& report);
// The same for several files read as one stream, and for parts with extents. Every file is
// opened before the first block is read; the messages name the file that failed, an empty
// stream the first file.
void open_input_files(BitReader& r, const char* const* paths, int count, Output& report);
void open_input_parts(BitReader& r, const SourcePartSpec* parts, int count, Output& report);
void close_input(BitReader& r);

// Reads the next block, across parts; true when at least one byte came. An empty read sets
// at_end. A read error (a short read with the stream's error indicator set) is fatal.
bool fill_buffer(BitReader& r);

// One bit, 0 or 1; 0 once at_end is set.
uint32_t get_bit(BitReader& r);

// The next n bits (1 to 32), first bit most significant. Bits beyond the end of the data
// are 0 and are not counted in bit_position.
inline uint32_t get_bits(BitReader& r, int n);

// The next n bits (1 to 56), first bit most significant: several fields read at once.
inline uint64_t get_bits_long(BitReader& r, int n);

// The next n bits (1 to 32) without consuming them; 0 when the data ends before n bits.
// Across the end of a full block it looks at most 4 bytes further into the stream (across
// parts) and moves the files' positions back; when fewer than 4 bytes follow, the data counts
// as ending at the block end.
inline uint32_t peek_bits(BitReader& r, int n);

// The exact paths of get_bits and peek_bits, bit by bit or byte by byte, block ends included.
uint32_t get_bits_exact(BitReader& r, int n);
uint32_t peek_bits_exact(BitReader& r, int n);

// Aligns to a byte boundary, then consumes bytes until the last nbits consumed, masked,
// equal value. True when found (the reader stands behind the match); false only at the end.
bool next_start_code(BitReader& r, uint32_t value, int nbits);

// next_start_code(r, 1, 24): the next byte-aligned 0x00 0x00 0x01, found block by block.
bool next_start_code_prefix(BitReader& r);

// Consumes n bytes as n get_bits(8) calls would, without looking at them.
inline void skip_bytes(BitReader& r, int64_t n);
// The same across block ends and from inside a byte.
void skip_bytes_exact(BitReader& r, int64_t n);

inline uint64_t bit_position(const BitReader& r) { return r.bit_position; }
inline bool at_end(const BitReader& r) { return r.at_end; }

// Eight bytes from p, the first one most significant.
inline uint64_t load_big_endian64(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

#ifndef PSSIFT_PLAIN_PATH
// Inside the block and short of its last 8 bytes, one 64-bit load serves any n from 1 to 56:
// used + n stays below 64, and a field never completes the block's last byte there, so no
// block step can be due. Takes the n bits into *value and returns true, or returns false
// and leaves the reader as it was.
inline bool get_bits_in_block(BitReader& r, int n, uint64_t* value) {
  if (r.byte_index + 8 > r.bytes_in_buffer || r.at_end || n <= 0) return false;
  const int used = 8 - r.bit_index;
  *value = (load_big_endian64(r.buffer + r.byte_index) << used) >> (64 - n);
  const int total = used + n;
  r.byte_index += total >> 3;
  r.bit_index = 8 - (total & 7);
  r.bit_position += static_cast<uint64_t>(n);
  return true;
}
#endif

inline uint32_t get_bits(BitReader& r, int n) {
#ifndef PSSIFT_PLAIN_PATH
  uint64_t value;
  if (get_bits_in_block(r, n, &value)) return static_cast<uint32_t>(value);
#endif
  return get_bits_exact(r, n);
}

// Up to 56 bits; outside the block's body two reads of at most 32 bits take the same bits in
// turn.
inline uint64_t get_bits_long(BitReader& r, int n) {
#ifndef PSSIFT_PLAIN_PATH
  uint64_t value;
  if (get_bits_in_block(r, n, &value)) return value;
#endif
  if (n <= 32) return get_bits(r, n);
  const uint64_t high = get_bits(r, n - 32);
  return (high << 32) | get_bits(r, 32);
}

// At a byte boundary, short of the block's last byte: a step of the index.
inline void skip_bytes(BitReader& r, int64_t n) {
#ifndef PSSIFT_PLAIN_PATH
  if (r.bit_index == 8 && n >= 0 && n < r.bytes_in_buffer - r.byte_index && !r.at_end) {
    r.byte_index += static_cast<int32_t>(n);
    r.bit_position += 8 * static_cast<uint64_t>(n);
    return;
  }
#endif
  skip_bytes_exact(r, n);
}

inline uint32_t peek_bits(BitReader& r, int n) {
#ifndef PSSIFT_PLAIN_PATH
  if (r.byte_index + 8 <= r.bytes_in_buffer && !r.at_end && n > 0) {
    const uint64_t word = load_big_endian64(r.buffer + r.byte_index) << (8 - r.bit_index);
    return static_cast<uint32_t>(word >> (64 - n));
  }
#endif
  return peek_bits_exact(r, n);
}
