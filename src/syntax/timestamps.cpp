// SCR, PTS and DTS. At level 1 (timing mode) a timestamp becomes milliseconds and PTS and DTS
// are tested against the latest SCR; at the other levels (field mode) every bit field is
// printed as read at level 2, and level 4 gets one map code per timestamp block.
#include "report/report.h"
#include "syntax/syntax.h"

namespace {

constexpr MillisFormat kScrLine = "SCR = %Lf ms\n";
constexpr LineFormat kScrExtension = "  system_clock_reference_extension = %d\n";

// The reciprocals are the nearest doubles, applied in extended precision.
constexpr long double kPer27000 = static_cast<long double>(1.0 / 27000.0);
constexpr long double kPer300 = static_cast<long double>(1.0 / 300.0);
constexpr long double kPer90 = static_cast<long double>(1.0 / 90.0);

constexpr FieldSpec kScrFields[] = {
    {3, "  system_clock_reference_base [32..30] = %d\n"},
    {1, "  marker bit = %d\n"},
    {15, "  system_clock_reference_base [29..15] = %d\n"},
    {1, "  marker bit = %d\n"},
    {15, "  system_clock_reference_base [14..0] = %d\n"},
    {1, "  marker bit = %d\n"},
};

constexpr FieldSpec kPtsFieldsAlone[] = {
    {4, "    0010 = %d\n"},        {3, "    PTS[32..30] = %d\n"}, {1, "    marker_bit = %d\n"},
    {15, "    PTS[29..15] = %d\n"}, {1, "    marker_bit = %d\n"},  {15, "    PTS[14..0] = %d\n"},
    {1, "    marker_bit = %d\n"},
};

constexpr FieldSpec kPtsFieldsBeforeDts[] = {
    {4, "    0011 = %d\n"},        {3, "    PTS[32..30] = %d\n"}, {1, "    marker_bit = %d\n"},
    {15, "    PTS[29..15] = %d\n"}, {1, "    marker_bit = %d\n"},  {15, "    PTS[14..0] = %d\n"},
    {1, "    marker_bit = %d\n"},
};

constexpr FieldSpec kDtsFields[] = {
    {4, "    0001 = %d\n"},        {3, "    DTS[32..30] = %d\n"}, {1, "    marker_bit = %d\n"},
    {15, "    DTS[29..15] = %d\n"}, {1, "    marker_bit = %d\n"},  {15, "    DTS[14..0] = %d\n"},
    {1, "    marker_bit = %d\n"},
};

// The 33-bit value of a timestamp body, given as its 35 bits: bits 32..30, marker, 29..15,
// marker, 14..0. The marker behind bits 14..0 is not part of it.
long double timestamp_value(uint64_t body) {
  const uint64_t value = (((body >> 32) & 0x7) << 30) | (((body >> 16) & 0x7FFF) << 15) |
                         (body & 0x7FFF);
  return static_cast<long double>(value);
}

// The level-1 texts of one timestamp, by the position of the block and the outcome.
struct TimingTexts {
  MillisFormat plain;
  MillisFormat underflow;
};
constexpr TimingTexts kPtsAloneMpeg2 = {"PTS = %Lf ms\n", "PTS = %Lf ms, underflow\n"};
constexpr TimingTexts kPtsAloneMpeg1 = {"PTS = %Lf ms\n", "PTS = %Lf ms underflow\n"};
constexpr TimingTexts kPtsBeforeDts = {"PTS = %Lf ms, ", "PTS = %Lf ms underflow, "};
constexpr TimingTexts kDts = {"DTS = %Lf ms\n", "DTS = %Lf ms underflow\n"};

void time_timestamp(AnalysisState& state, TimestampContext context, const TimingTexts& texts) {
  // The 4-bit prefix, the body and the last marker bit.
  const uint64_t bits = get_bits_long(state.reader, 40);
  const long double value = timestamp_value((bits >> 1) & 0x7FFFFFFFF);
  const bool underflow = context != TimestampContext::padding_packet && value <= state.last_scr;
  out_millis_line(state.out, underflow ? texts.underflow : texts.plain, value * kPer90);
}

}  // namespace

void read_scr(AnalysisState& state) {
  BitReader& r = state.reader;
  if (state.verbose_level == 1) {
    // The body and its last marker bit, then in MPEG-2 the 9-bit extension.
    const int extension_bits = state.is_mpeg2 ? 9 : 0;
    const uint64_t bits = get_bits_long(r, 36 + extension_bits);
    long double value = timestamp_value(bits >> (1 + extension_bits)) * 300.0L;
    if (state.is_mpeg2) value += static_cast<long double>(bits & 0x1FF);
    out_millis_line(state.out, kScrLine, value * kPer27000);
    state.last_scr = value * kPer300;
    return;
  }
  uint32_t fields[6];
  read_fields_for_records(state, kScrFields, fields);
  const uint32_t extension = state.is_mpeg2 ? read_field(state, 9, kScrExtension) : 0;
  if (keeps_records(state)) {
    state.records.pack.scr = timestamp_from_fields(fields[0], fields[2], fields[4]) * 300 + extension;
  }
}

int read_pts(AnalysisState& state, TimestampContext context) {
  if (state.verbose_level == 1) {
    time_timestamp(state, context,
                   context == TimestampContext::mpeg2_pes ? kPtsAloneMpeg2 : kPtsAloneMpeg1);
    return 5;
  }
  print_heading(state, "  PTS fields\n");
  uint32_t pts[7];
  read_fields_for_records(state, kPtsFieldsAlone, pts);
  if (keeps_records(state)) {
    state.records.packet.has_pts = true;
    state.records.packet.pts = timestamp_from_fields(pts[1], pts[3], pts[5]);
  }
  if (state.verbose_level > 3) append_map_code(state, "PTS");
  return 5;
}

int read_pts_dts(AnalysisState& state, TimestampContext context) {
  if (state.verbose_level == 1) {
    time_timestamp(state, context, kPtsBeforeDts);
    time_timestamp(state, context, kDts);
    return 10;
  }
  print_heading(state, "  PTS fields\n");
  uint32_t pts[7];
  read_fields_for_records(state, kPtsFieldsBeforeDts, pts);
  print_heading(state, "  DTS fields\n");
  uint32_t dts[7];
  read_fields_for_records(state, kDtsFields, dts);
  if (keeps_records(state)) {
    PacketRecord& packet = state.records.packet;
    packet.has_pts = true;
    packet.pts = timestamp_from_fields(pts[1], pts[3], pts[5]);
    packet.has_dts = true;
    packet.dts = timestamp_from_fields(dts[1], dts[3], dts[5]);
  }
  if (state.verbose_level > 3) append_map_code(state, "PTSDTS");
  return 10;
}
