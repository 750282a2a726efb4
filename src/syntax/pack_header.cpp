// Pack header: counted, sized against the previous pack, SCR through the timestamp code,
// then the mux rate and (MPEG-2) the pack stuffing. At levels 3 and 4 it opens the pack's map text.
#include "report/report.h"
#include "syntax/syntax.h"

namespace {

constexpr LineFormat kPackSizeLine = "\npack size = %d\n";
constexpr LineFormat kPackNumberLine = "\n\nPACK #%d, ";
constexpr LineFormat kStartCodeOpenLine = "pack_start_code = %08X, ";
constexpr LineFormat kStartCodeLine = "pack_start_code = %08X\n";
constexpr LineFormat kMpeg2Prefix = "  01 = %d\n";
constexpr LineFormat kMpeg1Prefix = "  0010 = %d\n";
constexpr LineFormat kStuffingByte = "    stuffing byte = %d\n";

constexpr FieldSpec kMuxRateFields[] = {
    {1, "  marker bit = %d\n"},
    {22, "  program_mux_rate = %d\n"},
    {1, "  marker bit = %d\n"},
};

constexpr FieldSpec kMpeg2StuffingFields[] = {
    {1, "  marker bit = %d\n"},
    {5, "  reserved = %d\n"},
    {3, "  pack_stuffing_length = %d\n"},
};

#ifndef PSSIFT_PLAIN_PATH
// The record programs print nothing: the header's bits read in two or three steps and its SCR
// and mux rate taken from them as the fields read one by one give them.
[[gnu::noinline]] void read_pack_fields_quietly(AnalysisState& state, uint32_t& mux_rate) {
  BitReader& r = state.reader;
  uint64_t scr = 0;
  if (state.is_mpeg2) {
    // '01', SCR with its markers, SCR extension, marker (48 bits); mux rate, two markers,
    // reserved, pack_stuffing_length (32 bits).
    const uint64_t a = get_bits_long(r, 48);
    const uint64_t b = get_bits_long(r, 32);
    scr = timestamp_from_fields(static_cast<uint32_t>(a >> 43), static_cast<uint32_t>(a >> 27),
                                static_cast<uint32_t>(a >> 11)) * 300 + ((a >> 1) & 0x1FF);
    mux_rate = static_cast<uint32_t>(b >> 10) & 0x3FFFFF;
    skip_bytes(r, static_cast<int64_t>(b & 0x7));
  } else {
    // '0010', SCR with its markers (40 bits); marker, mux rate, marker (24 bits).
    const uint64_t a = get_bits_long(r, 40);
    const uint32_t b = get_bits(r, 24);
    scr = timestamp_from_fields(static_cast<uint32_t>(a >> 33), static_cast<uint32_t>(a >> 17),
                                static_cast<uint32_t>(a >> 1)) * 300;
    mux_rate = (b >> 1) & 0x3FFFFF;
  }
  if (keeps_records(state)) state.records.pack.scr = scr;
}
#endif

// Level 0 (no report): the quiet reading above; false where the fields are read one by one.
inline bool read_pack_fields_at_level_0(AnalysisState& state, uint32_t& mux_rate) {
#ifndef PSSIFT_PLAIN_PATH
  if (state.verbose_level == 0) {
    read_pack_fields_quietly(state, mux_rate);
    return true;
  }
#else
  (void)state;
  (void)mux_rate;
#endif
  return false;
}

}  // namespace

void read_pack_header(AnalysisState& state, uint32_t code) {
  BitReader& r = state.reader;
  state.stats.pack_count += 1;
  const uint64_t position = bit_position(r);
  if (state.last_pack_position != 0) {
    print_line(state, 2, kPackSizeLine,
                  static_cast<int64_t>((position - state.last_pack_position) / 8));
  }
  state.last_pack_position = position;
  print_line(state, 1, kPackNumberLine, static_cast<int64_t>(state.stats.pack_count - 1));
  print_line(state, 1, state.verbose_level == 1 ? kStartCodeOpenLine : kStartCodeLine, code);

#ifndef PSSIFT_PLAIN_PATH
  if (state.verbose_level > 2) {
    // The map levels print nothing of the header: its bits are passed in two pieces, and only
    // the MPEG-2 stuffing length is kept. MPEG-2: '01', SCR and extension (47 bits), then the
    // mux rate with its markers, reserved bits and pack_stuffing_length (33 bits); MPEG-1:
    // '0010', SCR and the mux rate with its markers (64 bits).
    if (state.is_mpeg2) {
      get_bits_long(r, 47);
      skip_bytes(r, static_cast<int64_t>(get_bits_long(r, 33) & 0x7));
    } else {
      get_bits_long(r, 32);
      get_bits_long(r, 32);
    }
    begin_map_line(state);
    return;
  }
#endif
  uint32_t mux_rate[3] = {0, 0, 0};
  if (!read_pack_fields_at_level_0(state, mux_rate[1])) {
    if (state.is_mpeg2) {
      read_field(state, 2, kMpeg2Prefix);
    } else {
      const uint32_t prefix = get_bits(r, 2);
      print_line(state, 2, kMpeg1Prefix, (prefix << 2) | get_bits(r, 2));
    }
    read_scr(state);
    read_fields_for_records(state, kMuxRateFields, mux_rate);

    if (state.is_mpeg2) {
      uint32_t values[3];
      read_fields(state, kMpeg2StuffingFields, values);
      for (uint32_t i = 0; i < values[2]; ++i) read_field(state, 8, kStuffingByte);
    }
  }
  if (state.verbose_level > 2) begin_map_line(state);
  if (keeps_records(state)) {
    PackRecord& pack = state.records.pack;
    pack.number = state.stats.pack_count - 1;
    pack.offset = state.records.element_offset;
    pack.mux_rate = mux_rate[1];
    state.observer->pack(state.observer->context, state);
  }
}
