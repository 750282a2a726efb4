/*
 * Reads the input stream bit by bit and byte by byte through one block buffer: the slow paths that
 * handle block ends, behind the inline fast paths of the header. take_byte_step is the one place
 * that moves past a finished byte. It refills after a full block and sets at_end after a short
 * one; get_bit, the whole-byte reader, next_start_code_prefix and skip_bytes_exact all go through
 * it, so byte_index, bit_position and at_end stay in step. Peeks work on copies of the indices and
 * look past a full block through source_look_ahead into a scratch copy, leaving the reader
 * unchanged.
 */
#include "bitstream/bit_reader.h"

#include <cstring>

#include "report/output.h"

namespace {

// The mask for bit_index b is bit_masks[b - 1]: a fresh byte (b = 8) tests 128, its most
// significant bit.
constexpr uint8_t bit_masks[8] = {1, 2, 4, 8, 16, 32, 64, 128};

// A byte has been consumed completely: step to the next one, refilling after a full block.
// A block shorter than kBlockSize is the last one: the file is not read again after it,
// unless a file failed behind it (the next read tells so).
inline void take_byte_step(BitReader& r) {
  r.byte_index += 1;
  if (r.byte_index == r.bytes_in_buffer) {
    if (r.bytes_in_buffer == kBlockSize || source_failed(r.source)) {
      fill_buffer(r);
    } else {
      r.at_end = true;
    }
    r.byte_index = 0;
  }
}


uint32_t get_bits_bit_by_bit(BitReader& r, int n) {
  uint32_t value = 0;
  // Each bit goes through get_bit, so block ends are handled bit by bit; bits past the end come in
  // as 0 and are not counted.
  for (int i = 0; i < n; ++i) value = (value << 1) | get_bit(r);
  return value;
}

uint32_t get_bytes_whole(BitReader& r, int n) {
  uint32_t value = 0;
  // Only reached with n a multiple of 8. At the end a zero byte is shifted in but not counted:
  // reading 24 bits with only 0xAB left gives 0xAB0000.
  for (int i = 0; i < n / 8; ++i) {
    if (r.at_end) {
      value <<= 8;
      continue;
    }
    value = (value << 8) | r.buffer[r.byte_index];
    r.bit_position += 8;
    take_byte_step(r);
  }
  return value;
}

uint32_t peek_bits_bit_by_bit(BitReader& r, int n) {
  int byte_index = r.byte_index;
  int bit_index = r.bit_index;
  bool ended = r.at_end;
  const uint8_t* source = r.buffer;
  uint8_t scratch[4];
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    // Once the data ends, the whole value is 0, not the bits read so far.
    if (ended) return 0;
    const uint32_t bit = static_cast<uint32_t>(source[byte_index] & bit_masks[(bit_index - 1) & 7]) >>
                         (bit_index - 1);
    value = (value << 1) | bit;
    bit_index -= 1;
    if (bit_index == 0) {
      bit_index = 8;
      byte_index += 1;
      // Only the first step past the buffer switches to scratch. Four bytes suffice: starting at
      // the last bit of the block, the other 31 of 32 bits span at most 4 more bytes.
      if (source == r.buffer && byte_index == r.bytes_in_buffer) {
        if (r.bytes_in_buffer == kBlockSize) {
          if (source_look_ahead(r.source, scratch, 4) == 4) {
            source = scratch;
          } else {
            ended = true;
          }
        } else {
          ended = true;
        }
        byte_index = 0;
      }
    }
  }
  return value;
}

}  // namespace

namespace {

// The reader at the first bit of the stream just opened, with its first block read.
void start_reading(BitReader& r, Output& report) {
  r.byte_index = 0;
  r.bit_index = 8;
  r.bit_position = 0;
  r.bytes_in_buffer = 0;
  r.blocks_read = 0;
  r.at_end = false;
  // An empty stream fails here as well, since fill_buffer gets no byte.
  if (!fill_buffer(r)) {
    fail_run(report, "Unable to read from file %s.\n", source_part_path(r.source, 0));
  }
}

}  // namespace

void open_input(BitReader& r, const char* path, Output& report) {
  open_input_files(r, &path, 1, report);
}

void open_input_files(BitReader& r, const char* const* paths, int count, Output& report) {
  source_open_files(r.source, paths, count, report);
  start_reading(r, report);
}

void open_input_parts(BitReader& r, const SourcePartSpec* parts, int count, Output& report) {
  source_open(r.source, parts, count, report);
  start_reading(r, report);
}

void close_input(BitReader& r) { source_close(r.source); }

bool fill_buffer(BitReader& r) {
  const size_t got = source_read(r.source, r.buffer, static_cast<size_t>(kBlockSize), r.blocks_read != 0);
  r.blocks_read += 1;
  if (got == 0) {
    r.at_end = true;
    return false;
  }
  r.bytes_in_buffer = static_cast<int32_t>(got);
  return true;
}

uint32_t get_bit(BitReader& r) {
  if (r.at_end) return 0;
  const uint32_t bit = static_cast<uint32_t>(r.buffer[r.byte_index] & bit_masks[(r.bit_index - 1) & 7]) >>
                       (r.bit_index - 1);
  r.bit_position += 1;
  r.bit_index -= 1;
  if (r.bit_index == 0) {
    r.bit_index = 8;
    take_byte_step(r);
  }
  return bit;
}

uint32_t get_bits_exact(BitReader& r, int n) {
  if (n <= 0) return 0;
  // Byte-aligned whole bytes go a byte at a time: n = 16 at bit_index 8 takes two bytes.
  if (r.bit_index == 8 && (n & 7) == 0) return get_bytes_whole(r, n);
  return get_bits_bit_by_bit(r, n);
}

uint32_t peek_bits_exact(BitReader& r, int n) {
  if (n <= 0) return 0;
  return peek_bits_bit_by_bit(r, n);
}

bool next_start_code(BitReader& r, uint32_t value, int nbits) {
  // The 32-bit case is separate because shifting 1u by 32 is undefined.
  const uint32_t mask = nbits >= 32 ? 0xFFFFFFFFu : (1u << nbits) - 1u;
  while (r.bit_index != 8) get_bit(r);
  // Later bytes shift older ones off the top; the mask keeps the last nbits. For value 1, nbits
  // 24, the bytes 00 00 01 leave word & 0xFFFFFF == 1.
  uint32_t word = get_bits(r, nbits);
  for (;;) {
    if ((word & mask) == value) return true;
    if (r.at_end) return false;
    word = (word << 8) | get_bits(r, 8);
  }
}

bool next_start_code_prefix(BitReader& r) {
#ifdef PSSIFT_PLAIN_PATH
  return next_start_code(r, 1, 24);
#else
  while (r.bit_index != 8) get_bit(r);
  // The two bytes consumed last, oldest in the high byte; 0xFFFF before the search has
  // consumed any, so that no match can use bytes from before the search.
  uint32_t last_two = 0xFFFF;
  while (!r.at_end) {
    const uint8_t* block = r.buffer;
    const int32_t first = r.byte_index;
    const int32_t end = r.bytes_in_buffer;
    int32_t from = first;
    while (from < end) {
      const void* hit = std::memchr(block + from, 0x01, static_cast<size_t>(end - from));
      if (hit == nullptr) break;
      const auto j = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - block);
      // Bytes before `first` were consumed before this block's search, so those positions come
      // from last_two. For a hit at j == first, before1 is its low byte and before2 its high byte.
      const uint32_t before1 = j - 1 >= first ? block[j - 1] : (last_two & 0xFF);
      const uint32_t before2 = j - 2 >= first   ? block[j - 2]
                               : j - 1 >= first ? (last_two & 0xFF)
                                                : (last_two >> 8);
      if (before1 == 0 && before2 == 0) {
        // The consumed count runs through the 0x01 itself; the reader is left at j and stepped, so
        // it stands behind the prefix and refills when j was the block's last byte.
        r.bit_position += 8 * static_cast<uint64_t>(j + 1 - first);
        r.byte_index = j;
        take_byte_step(r);
        return true;
      }
      from = j + 1;
    }
    // No prefix ends in this block: consume it whole.
    const int32_t taken = end - first;
    if (taken >= 2) {
      last_two = (static_cast<uint32_t>(block[end - 2]) << 8) | block[end - 1];
    } else {
      // With one byte taken, the previous last byte moves to the high half.
      last_two = ((last_two << 8) | block[end - 1]) & 0xFFFF;
    }
    r.bit_position += 8 * static_cast<uint64_t>(taken);
    // The last byte is left for take_byte_step, which refills or sets at_end.
    r.byte_index = end - 1;
    take_byte_step(r);
  }
  return false;
#endif
}

void skip_bytes_exact(BitReader& r, int64_t n) {
#ifndef PSSIFT_PLAIN_PATH
  if (r.bit_index == 8) {
    while (n > 0 && !r.at_end) {
      const int32_t available = r.bytes_in_buffer - r.byte_index;
      // Only n strictly below what remains stays in the block; n equal to it ends the block
      // through take_byte_step, so the refill happens. With 10 bytes left and n = 10, the step
      // path runs.
      if (n < available) {
        r.byte_index += static_cast<int32_t>(n);
        r.bit_position += 8 * static_cast<uint64_t>(n);
        return;
      }
      r.bit_position += 8 * static_cast<uint64_t>(available);
      n -= available;
      r.byte_index = r.bytes_in_buffer - 1;
      take_byte_step(r);
    }
    return;
  }
#endif
  // Off a byte boundary (or on the plain path) bytes go one at a time, and the loop stops at the
  // end, uncounted.
  for (int64_t i = 0; i < n; ++i) {
    if (r.at_end) return;
    get_bits(r, 8);
  }
}
