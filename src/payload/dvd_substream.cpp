// DVD private stream 1: the first payload byte is the substream id. AC3 substreams follow it
// with the number of syncwords and the offset of the first; DTS, PCM and subpicture with nothing.
#include "payload/payload.h"
#include "report/report.h"

namespace {

// Ends without a newline; the type line printed next completes it.
constexpr LineFormat kSubstreamId = "    substream id = 0x%02X  ";
constexpr LineFormat kUnknownSubstreamId = "    substream id = 0x%02X\n";
// Followed on the same line by the syncword count and first offset; kAc3 ends the line instead
// when the payload is too short.
constexpr LineFormat kAc3Open = "AC3 Audio stream %d, ";
constexpr LineFormat kAc3 = "AC3 Audio stream %d\n";
constexpr LineFormat kSyncwordCount = "num of syncwords = 0x%02X, ";
constexpr LineFormat kFirstOffset = "first offset = 0x%04X\n";
constexpr LineFormat kDts = "DTS Audio stream %d\n";
constexpr LineFormat kPcm = "PCM Audio stream %d\n";
constexpr LineFormat kSubpicture = "Subpicture stream %d\n";

}  // namespace

// Returns the full payload length once the id byte is read; zero, with substream state untouched,
// on an empty payload.
int64_t read_dvd_substream(AnalysisState& state, int64_t payload_length) {
  if (payload_length <= 0) return 0;
  BitReader& r = state.reader;
  const auto s = static_cast<uint8_t>(get_bits(r, 8));
  state.current_substream = s;
  state.substream_known = true;
  // Bytes already read, so the final skip consumes the rest: a 10-byte AC3 payload reads 4 and
  // skips 6.
  int64_t count = 1;
  if (s >= 0x80 && s <= 0x87) {
    print_line(state, 1, kSubstreamId, s);
    // The id byte, a count byte and a two-byte offset make four.
    if (payload_length >= 4) {
      // Numbered from the range start: id 0x82 prints stream 2.
      print_line(state, 1, kAc3Open, s - 0x80);
      print_line(state, 1, kSyncwordCount, get_bits(r, 8));
      print_line(state, 1, kFirstOffset, get_bits(r, 16));
      count = 4;
    } else {
      print_line(state, 1, kAc3, s - 0x80);
    }
  } else if (s >= 0x88 && s <= 0x8F) {
    print_line(state, 1, kSubstreamId, s);
    print_line(state, 1, kDts, s - 0x88);
  } else if (s >= 0xA0 && s <= 0xAF) {
    print_line(state, 1, kSubstreamId, s);
    print_line(state, 1, kPcm, s - 0xA0);
  } else if (s >= 0x20 && s <= 0x3F) {
    print_line(state, 1, kSubstreamId, s);
    print_line(state, 1, kSubpicture, s - 0x20);
  } else {
    print_line(state, 1, kUnknownSubstreamId, s);
  }
  skip_bytes(r, payload_length - count);
  return payload_length;
}
