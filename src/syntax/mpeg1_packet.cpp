// MPEG-1 packet header: stuffing bytes, optional buffer fields, then a PTS, a PTS and DTS, or
// the one-byte marker 0x0F; then the payload.
#include "payload/payload.h"
#include "report/report.h"
#include "syntax/syntax.h"

namespace {

// Printed with the count of stuffing bytes, which at that point is all that header_bytes holds.
constexpr LineFormat kStuffingLine = "  read %d stuffing bytes\n";

// The 16-bit buffer group behind the '01' prefix. Values 1 and 2 (scale and size) give the packet
// record's buffer size through buffer_size_bytes.
constexpr FieldSpec kBufferFields[] = {
    {2, "    01 = %d\n"},
    {1, "    P-STD_buffer_scale = %d\n"},
    {13, "    P-STD_buffer_size = %d\n"},
};

}  // namespace

// Adds to state.header_bytes rather than starting from zero, so callers zero it first, and returns
// the running total. For example, 2 stuffing bytes, the buffer group and a PTS give 2 + 2 + 5 = 9.
int64_t read_mpeg1_packet_header(AnalysisState& state, TimestampContext context) {
  BitReader& r = state.reader;
  // Each stuffing byte starts with a 1 bit. The loop stops at the first byte whose top bit is 0,
  // and that byte starts the buffer group or the timestamp code.
  while (peek_bits(r, 1) == 1) {
    get_bits(r, 8);
    state.header_bytes += 1;
  }
  print_line(state, 2, kStuffingLine, state.header_bytes);

  if (peek_bits(r, 2) == 1) {
    print_heading(state, "  P-STD buffer fields\n");
    uint32_t buffer[3];
    read_fields_for_records(state, kBufferFields, buffer);
    if (keeps_records(state)) {
      state.records.packet.has_buffer_size = true;
      state.records.packet.buffer_size = buffer_size_bytes(buffer[1], buffer[2]);
    }
    state.header_bytes += 2;
    if (state.verbose_level > 3) append_map_code(state, "P-STD");
  }

  // Four peeked bits choose the timing part. '0010' (value 2) is a PTS and '0011' (value 3) is a
  // PTS and DTS. Anything else must be the whole byte 0x0F. For example, a byte of 0x21 peeks as 2
  // and takes read_pts, which adds 5 header bytes.
  const uint32_t marker = peek_bits(r, 4);
  if (marker == 2) {
    state.header_bytes += read_pts(state, context);
  } else if (marker == 3) {
    state.header_bytes += read_pts_dts(state, context);
  } else {
    // The level-1 lead line was left open for timing text, and none follows, so it is ended here.
    if (state.verbose_level == 1) out_char(state.out, '\n');
    const uint32_t byte = get_bits(r, 8);
    if (byte != 0x0F) fail_run(state.out, "  Invalid bits in MPEG-1 file\n");
    print_message(state, 2, "  no_timestamps marker = %d\n", byte);
    state.header_bytes += 1;
  }
  return state.header_bytes;
}

void decode_mpeg1_packet(AnalysisState& state) {
  read_mpeg1_packet_header(state, TimestampContext::mpeg1_packet);
  // The payload is what packet_length leaves after the header, floored at zero. For example, 2028
  // - 9 = 2019, while a header longer than the packet gives 0.
  const int64_t remainder = state.packet_length - state.header_bytes;
  const int64_t payload_length = remainder > 0 ? remainder : 0;
  if (keeps_records(state)) {
    record_payload(state, bit_position(state.reader) >> 3, payload_length);
    pass_payload(state, payload_length);
    account_payload(state, state.stream_id, payload_length);
  } else if (state.verbose_level == 1) {
    scan_payload(state, state.stream_id, payload_length);
  } else {
    skip_bytes(state.reader, payload_length);
    account_payload(state, state.stream_id, payload_length);
  }
}
