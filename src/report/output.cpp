/*
 * Writes the report's text and numbers to standard output. In the normal build every call appends
 * to Output::buffer, which is written out whole when a new piece would not fit or on out_flush,
 * and integers, hex and "%Lf" are formatted here. With PSSIFT_PLAIN_PATH the same calls hand their
 * text to stdio. Buffered text reaches standard output only through out_flush, a full buffer or
 * fail_run, so out_flush must come last. Any failed write prints a message to standard error and
 * ends the run with exit status 1.
 */
#include "report/output.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Holds put_millis's exact product of a 64-bit significand and 10^6; __extension__ keeps pedantic
// builds from rejecting the non-standard type.
__extension__ typedef unsigned __int128 uint128;

// A short write is fatal: the message goes to standard error and the program exits with status 1;
// a zero size never calls fwrite.
void write_or_fail(const char* data, size_t size) {
  if (size == 0) return;
  if (std::fwrite(data, 1, size, stdout) != size) {
    std::fputs("psSIFT: error writing the report to standard output\n", stderr);
    std::exit(1);
  }
}

#ifndef PSSIFT_PLAIN_PATH
// Two characters per value 0 to 99: value n starts at offset 2n, so 47 is read at offsets 94 and
// 95.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// kPowersOfTen[g] is 10^g for g from 0 to 19, every guess decimal_digits can form.
constexpr uint64_t kPowersOfTen[20] = {1u,
                                       10u,
                                       100u,
                                       1000u,
                                       10000u,
                                       100000u,
                                       1000000u,
                                       10000000u,
                                       100000000u,
                                       1000000000u,
                                       10000000000u,
                                       100000000000u,
                                       1000000000000u,
                                       10000000000000u,
                                       100000000000000u,
                                       1000000000000000u,
                                       10000000000000000u,
                                       100000000000000000u,
                                       1000000000000000000u,
                                       10000000000000000000u};

// The number of decimal digits of value, 1 to 20: from its bit width times log10(2), less one
// when it lies below the power of ten that guess names.
inline int decimal_digits(uint64_t value) {
  // OR-ing in 1 keeps __builtin_clzll off zero, where it is undefined; zero counts as one bit.
  const int bits = 64 - __builtin_clzll(value | 1);
  // 1233 / 4096 is just above log10(2). For 1000: bits 10, guess 12330 >> 12 = 3, not below 10^3,
  // so 4 digits; 999 gives guess 3 but is below 1000, so 3. At 64 bits the guess is 19, still
  // inside the table.
  const int guess = (bits * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[guess] ? 1 : 0);
}

// Writes value in decimal at d; returns the end of the digits.
inline char* put_unsigned(char* d, uint64_t value) {
  if (value < 10) {
    *d = static_cast<char>('0' + value);
    return d + 1;
  }
  // The length is known first, so the digits can be filled from the right end backwards.
  char* const end = d + decimal_digits(value);
  char* p = end;
  while (value >= 100) {
    // Two digits per division. 12345 writes "45", then "23", and the leftover 1 goes in as a
    // single character.
    const uint64_t pair = (value % 100) * 2;
    value /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (value >= 10) {
    *--p = kDigitPairs[value * 2 + 1];
    *--p = kDigitPairs[value * 2];
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return end;
}

inline char* put_decimal(char* d, int64_t value) {
  if (value < 0) {
    *d++ = '-';
    // Negating as unsigned gives the magnitude even for INT64_MIN, whose 2^63 no int64_t can hold.
    return put_unsigned(d, 0 - static_cast<uint64_t>(value));
  }
  return put_unsigned(d, static_cast<uint64_t>(value));
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "00" to "FF", two characters per byte value.
constexpr struct HexPairs {
  // 256 byte values times two characters each.
  char text[512] = {};
  constexpr HexPairs() {
    for (int i = 0; i < 256; ++i) {
      text[2 * i] = kHexDigits[i >> 4];
      text[2 * i + 1] = kHexDigits[i & 0xF];
    }
  }
} kHexPairs;

// "%0<width>X" of value at d, width at most 16; returns the end. Digits go two at a time from
// the right; an odd count has one more in front.
inline char* put_hex(char* d, uint32_t value, int width) {
  // Hex digits the value needs: its bit width rounded up to a multiple of four, so 0x1A3 (9 bits)
  // needs 3.
  const int digits = value == 0 ? 1 : (32 - __builtin_clz(value) + 3) / 4;
  // A 32-bit value needs at most 8 digits, so size stays within the 16 bytes out_hex reserves.
  if (width > 16) width = 16;
  const int size = digits > width ? digits : width;
  char* p = d + size;
  int left = size;
  // Once the value's digits run out the shifted value is zero, so the padding comes out as "00"
  // pairs. With 0x1A3: width 4 gives "A3" then "01", so "01A3"; width 5 adds one '0', giving
  // "001A3".
  while (left >= 2) {
    p -= 2;
    std::memcpy(p, kHexPairs.text + 2 * (value & 0xFF), 2);
    value >>= 8;
    left -= 2;
  }
  if (left == 1) *--p = kHexDigits[value & 0xF];
  return d + size;
}
#endif

}  // namespace

void out_flush(Output& o) {
#ifdef PSSIFT_PLAIN_PATH
  (void)o;
#else
  write_or_fail(o.buffer, o.length);
  o.length = 0;
#endif
  // A failed flush is as fatal as a failed write.
  if (std::fflush(stdout) != 0) {
    std::fputs("psSIFT: error writing the report to standard output\n", stderr);
    std::exit(1);
  }
}

#ifdef PSSIFT_PLAIN_PATH

void out_bytes(Output&, const char* text, size_t size) { write_or_fail(text, size); }
void out_text(Output&, const char* text) { std::fputs(text, stdout); }
void out_char(Output&, char c) { std::putchar(c); }
void out_decimal(Output&, int64_t value) { std::printf("%lld", static_cast<long long>(value)); }
void out_unsigned(Output&, uint64_t value) {
  std::printf("%llu", static_cast<unsigned long long>(value));
}
// "%0*X" takes the width as an int argument before the value.
void out_hex(Output&, uint32_t value, int width) { std::printf("%0*X", width, value); }
void out_millis(Output&, long double value) { std::printf("%Lf", value); }

#else

// Makes room for size more bytes (size at most kOutputSize).
inline char* reserve(Output& o, size_t size) {
  // Writing out the whole buffer leaves it empty, so any size up to kOutputSize then fits. The
  // caller advances length.
  if (o.length + size > kOutputSize) {
    write_or_fail(o.buffer, o.length);
    o.length = 0;
  }
  return o.buffer + o.length;
}

void out_bytes(Output& o, const char* text, size_t size) {
  // Too big for the buffer even when empty: what is buffered goes out first, so the order is kept,
  // then the text is written directly.
  if (size > kOutputSize) {
    write_or_fail(o.buffer, o.length);
    o.length = 0;
    write_or_fail(text, size);
    return;
  }
  std::memcpy(reserve(o, size), text, size);
  o.length += size;
}

// Copies text up to its terminating zero or a '%', whichever comes first; returns where it stopped.
inline const char* copy_until_percent(Output& o, const char* text) {
  // Copies straight into the buffer and writes out the full buffer each time d reaches its end.
  // length is set once, after the loop.
  char* d = o.buffer + o.length;
  char* const limit = o.buffer + kOutputSize;
  for (;;) {
    const char c = *text;
    if (c == '\0' || c == '%') break;
    if (d == limit) {
      write_or_fail(o.buffer, kOutputSize);
      d = o.buffer;
    }
    *d++ = c;
    ++text;
  }
  o.length = static_cast<size_t>(d - o.buffer);
  return text;
}

void out_text(Output& o, const char* text) {
  // Each '%' in text is printed as itself, since the text is not a format; copying then goes on
  // past it.
  while (*(text = copy_until_percent(o, text)) != '\0') {
    out_char(o, '%');
    ++text;
  }
}

void out_char(Output& o, char c) {
  *reserve(o, 1) = c;
  o.length += 1;
}

void out_unsigned(Output& o, uint64_t value) {
  // 24 covers the 20 digits of the largest uint64_t. For out_decimal it covers the sign and 19
  // digits of INT64_MIN.
  char* d = reserve(o, 24);
  o.length = static_cast<size_t>(put_unsigned(d, value) - o.buffer);
}

void out_decimal(Output& o, int64_t value) {
  char* d = reserve(o, 24);
  o.length = static_cast<size_t>(put_decimal(d, value) - o.buffer);
}

void out_hex(Output& o, uint32_t value, int width) {
  char* d = reserve(o, 16);
  o.length = static_cast<size_t>(put_hex(d, value, width) - o.buffer);
}

// The value is m * 2^shift with a 64-bit m; value * 10^6 is rounded to an integer from that
// exact product, half to even, as the C library rounds "%Lf". Writes the text at d (at most
// 28 bytes) and returns its end; returns null, having written nothing, for what is left to
// the C library: values that are not finite and values of 2^64 and more.
inline char* put_millis(char* d, long double value) {
  if (!std::isfinite(value)) return nullptr;
  // signbit also catches -0.0, and negative values that round to zero, which then print as
  // "-0.000000" just as printf prints them.
  const bool negative = std::signbit(value);
  if (negative) value = -value;
  uint64_t mantissa = 0;
  int shift = 0;
  // 64 significand digits means the x87 80-bit format.
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    // x87 extended: a 64-bit significand with its integer bit, then 15 bits of exponent.
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    std::memcpy(&mantissa, bytes, sizeof mantissa);
    // Bytes 8 and 9 hold the sign and the exponent; the mask drops the sign.
    const int biased = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
    // The integer bit is bit 63 of the mantissa, so 63 comes off the unbiased exponent. For 1.0
    // the mantissa is 2^63 and shift is -63. Denormals, with biased exponent 0, use the exponent 1
    // - 16383.
    shift = biased == 0 ? 1 - 16383 - 63 : biased - 16383 - 63;
  } else {
    int exponent = 0;
    const long double fraction = std::frexp(value, &exponent);
    // frexp's fraction lies in [0.5, 1); scaling it by 2^64 makes it an integer, so value =
    // mantissa * 2^shift.
    mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    shift = exponent - 64;
  }
  // A positive shift means a value of 2^64 or more.
  if (shift > 0) return nullptr;
  // Below 2^64 times 10^6 is below 2^84, so the product fits in 128 bits.
  const uint128 scaled = static_cast<uint128>(mantissa) * 1000000u;
  uint128 micro = 0;
  const int right = -shift;
  if (right == 0) {
    micro = scaled;
  } else if (right < 128) {
    micro = scaled >> right;
    const uint128 rest = scaled - (micro << right);
    const uint128 half = static_cast<uint128>(1) << (right - 1);
    // Ties go to the even result. For 2^-7 the mantissa is 2^63 and right is 70; 10^6 / 128 =
    // 7812.5 is an exact tie, and 7812 is even, so it stays: "0.007812".
    if (rest > half || (rest == half && (micro & 1) != 0)) micro += 1;
  }
  uint64_t whole = 0;
  uint32_t decimals = 0;
  if ((micro >> 64) == 0) {  // every timestamp: a 64-bit division is enough
    const auto small = static_cast<uint64_t>(micro);
    whole = small / 1000000u;
    decimals = static_cast<uint32_t>(small % 1000000u);
  } else {
    // Only values of 2^64 microunits or more pay for a 128-bit division.
    whole = static_cast<uint64_t>(micro / 1000000u);
    decimals = static_cast<uint32_t>(micro % 1000000u);
  }
  if (negative) *d++ = '-';
  d = put_unsigned(d, whole);
  // The six decimals go in as three digit pairs: 7812 gives 00, 78 and 12. The sign, 20 digits and
  // these 7 bytes make at most 28.
  d[0] = '.';
  const uint32_t high = decimals / 10000;
  const uint32_t middle = decimals / 100 % 100;
  const uint32_t low = decimals % 100;
  std::memcpy(d + 1, kDigitPairs + 2 * high, 2);
  std::memcpy(d + 3, kDigitPairs + 2 * middle, 2);
  std::memcpy(d + 5, kDigitPairs + 2 * low, 2);
  return d + 7;
}

// What put_millis leaves to the C library.
void out_millis_by_printf(Output& o, long double value) {
  // Room for all the integer digits "%Lf" prints for the largest x87 long double, which is near
  // 10^4932.
  char text[6000];
  const int n = std::snprintf(text, sizeof text, "%Lf", value);
  out_bytes(o, text, static_cast<size_t>(n));
}

void out_millis(Output& o, long double value) {
  // 32 bytes cover put_millis's 28. When it falls back to printf, length has not moved, so nothing
  // reserved here is kept.
  char* d = reserve(o, 32);
  char* end = put_millis(d, value);
  if (end == nullptr) {
    out_millis_by_printf(o, value);
    return;
  }
  o.length = static_cast<size_t>(end - o.buffer);
}

#endif

void out_format(Output& o, const char* format, int64_t value) {
#ifdef PSSIFT_PLAIN_PATH
  // Values that fit an int go to printf as int, the type the format's conversion reads.
  if (value >= INT32_MIN && value <= INT32_MAX) {
    std::printf(format, static_cast<int>(value));
    return;
  }
#endif
  const char* p = format;
  while (*p != '\0') {
#ifdef PSSIFT_PLAIN_PATH
    const char* percent = std::strchr(p, '%');
    if (percent == nullptr) {
      out_text(o, p);
      return;
    }
    out_bytes(o, p, static_cast<size_t>(percent - p));
#else
    const char* percent = copy_until_percent(o, p);
    if (*percent == '\0') return;
#endif
    p = percent + 1;
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    switch (*p) {
      case 'd': out_decimal(o, value); break;
      case 'u': out_unsigned(o, static_cast<uint64_t>(value)); break;
      case 'X': out_hex(o, static_cast<uint32_t>(value), width); break;
      case '%': out_char(o, '%'); break;
      default: return;  // the format texts hold no other conversion
    }
    // Steps past the conversion letter. Any later conversion in the format gets the same value.
    ++p;
  }
}

void out_format_millis(Output& o, const char* format, long double value) {
#ifdef PSSIFT_PLAIN_PATH
  std::printf(format, value);
  return;
#endif
  // Only the first "%Lf" is replaced; any later '%' is printed as itself by out_text.
  const char* conversion = std::strstr(format, "%Lf");
  if (conversion == nullptr) {
    out_text(o, format);
    return;
  }
  out_bytes(o, format, static_cast<size_t>(conversion - format));
  out_millis(o, value);
  out_text(o, conversion + 3);
}

void out_millis_line(Output& o, const MillisFormat& line, long double value) {
#ifdef PSSIFT_PLAIN_PATH
  out_format_millis(o, line.format, value);
#else
  if (!line.fits) {
    out_format_millis(o, line.format, value);
    return;
  }
  // 96 bytes cover a 32-byte prefix block, at most 28 bytes of number and a 32-byte suffix block.
  char* const start = reserve(o, 3 * kMillisTextSize);
  // The whole fixed-size block is copied; the bytes after prefix_length are overwritten by the
  // number.
  std::memcpy(start, line.prefix, kMillisTextSize);
  char* const d = put_millis(start + line.prefix_length, value);
  if (d == nullptr) {
    // The prefix is already in the buffer, so counting its length keeps it before printf's text.
    o.length += line.prefix_length;
    out_millis_by_printf(o, value);
    out_bytes(o, line.suffix, line.suffix_length);
    return;
  }
  std::memcpy(d, line.suffix, kMillisTextSize);
  // Only suffix_length counts; the rest of the copied block lies past length and is overwritten
  // later.
  o.length = static_cast<size_t>(d - o.buffer) + line.suffix_length;
#endif
}

void out_line(Output& o, const LineFormat& line, int64_t value) {
#ifdef PSSIFT_PLAIN_PATH
  out_format(o, line.format, value);
#else
  if (!line.fits) {
    out_format(o, line.format, value);
    return;
  }
  // Room for the 64-byte prefix block, up to 24 bytes of number and the 32-byte suffix block.
  char* d = reserve(o, kLinePrefixSize + 24 + kLineSuffixSize);
  std::memcpy(d, line.prefix, kLinePrefixSize);
  d += line.prefix_length;
  // A line with no conversion ('\0') is its prefix and suffix alone.
  switch (line.conversion) {
    case 'd': d = put_decimal(d, value); break;
    case 'u': d = put_unsigned(d, static_cast<uint64_t>(value)); break;
    case 'X': d = put_hex(d, static_cast<uint32_t>(value), line.width); break;
    default: break;
  }
  std::memcpy(d, line.suffix, kLineSuffixSize);
  o.length = static_cast<size_t>(d - o.buffer) + line.suffix_length;
#endif
}

void out_lines(Output& o, const LineFormat* const* lines, const uint32_t* values, size_t count) {
#ifndef PSSIFT_PLAIN_PATH
  constexpr size_t kLineRoom = kLinePrefixSize + 24 + kLineSuffixSize;
  // The fast path needs the whole group's fixed-size room at once, at most the buffer, and every
  // line split into pieces.
  bool all_fit = count * kLineRoom <= kOutputSize;
  for (size_t i = 0; i < count && all_fit; ++i) all_fit = lines[i]->fits;
  if (all_fit) {  // one reservation for the group, each line copied in fixed-size pieces
    char* d = reserve(o, count * kLineRoom);
    for (size_t i = 0; i < count; ++i) {
      const LineFormat& line = *lines[i];
      std::memcpy(d, line.prefix, kLinePrefixSize);
      d += line.prefix_length;
      switch (line.conversion) {
        case 'd':
        // The values are 32-bit unsigned, so "%d" and "%u" print them alike.
        case 'u': d = put_unsigned(d, values[i]); break;
        case 'X': d = put_hex(d, values[i], line.width); break;
        default: break;
      }
      std::memcpy(d, line.suffix, kLineSuffixSize);
      d += line.suffix_length;
    }
    o.length = static_cast<size_t>(d - o.buffer);
    return;
  }
#endif
  for (size_t i = 0; i < count; ++i) out_line(o, *lines[i], values[i]);
}

void fail_run(Output& o, const char* format, const char* text) {
  // Only the first "%s" takes text. A null text leaves format to be printed as it is.
  const char* conversion = text != nullptr ? std::strstr(format, "%s") : nullptr;
  if (o.on_fatal != nullptr) {
    char message[4096];
    if (conversion == nullptr) {
      std::snprintf(message, sizeof message, "%s", format);
    } else {
      // "%.*s" prints the part before "%s"; snprintf cuts a longer message to 4095 characters.
      std::snprintf(message, sizeof message, "%.*s%s%s", static_cast<int>(conversion - format),
                    format, text, conversion + 2);
    }
    o.on_fatal(o.fatal_context, message);
    // The run ends with status 1 even when the callback returns.
    std::exit(1);
  }
  if (conversion == nullptr) {
    // Printed through out_text, so any '%' in format comes out as itself.
    out_text(o, format);
  } else {
    out_bytes(o, format, static_cast<size_t>(conversion - format));
    out_text(o, text);
    out_text(o, conversion + 2);
  }
  // Flushes so the buffered report and this message reach standard output before exit.
  out_flush(o);
  std::exit(1);
}
