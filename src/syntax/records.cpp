// The records of the decoded elements and the calls of the observer, for the programs that
// install one. psSIFT's report installs none, and then nothing here runs.
#include "syntax/syntax.h"

uint64_t timestamp_from_fields(uint32_t high, uint32_t middle, uint32_t low) {
  return (static_cast<uint64_t>(high & 0x7) << 30) | (static_cast<uint64_t>(middle & 0x7FFF) << 15) |
         (low & 0x7FFF);
}

uint32_t buffer_size_bytes(uint32_t scale, uint32_t size) { return size * (scale != 0 ? 1024u : 128u); }

void begin_packet_record(AnalysisState& state, uint8_t stream_id) {
  Records& records = state.records;
  PacketRecord& packet = records.packet;
  packet = PacketRecord{};
  packet.number = records.packet_count++;
  packet.offset = records.element_offset;
  packet.stream_id = stream_id;
}

void record_payload(AnalysisState& state, uint64_t payload_offset, int64_t payload_length) {
  PacketRecord& packet = state.records.packet;
  packet.packet_length = state.packet_length;
  packet.payload_offset = payload_offset;
  packet.payload_size = payload_length;
  state.observer->packet(state.observer->context, state);
}

void pass_payload(AnalysisState& state, int64_t payload_length) {
  BitReader& r = state.reader;
  const Observer& observer = *state.observer;
  int64_t count = 0;
  while (count < payload_length && !r.at_end) {
    const int32_t in_block = r.bytes_in_buffer - r.byte_index;
    if (r.bit_index != 8 || in_block <= 0) {
      // Off a byte boundary (or on a block step): one byte, passed on when all its bits came.
      const uint64_t before = bit_position(r);
      const auto byte = static_cast<uint8_t>(get_bits(r, 8));
      if (bit_position(r) - before == 8) observer.payload(observer.context, state, &byte, 1);
      ++count;
      continue;
    }
    const int64_t wanted = payload_length - count;
    const int32_t n = wanted < in_block ? static_cast<int32_t>(wanted) : in_block;
    observer.payload(observer.context, state, r.buffer + r.byte_index, static_cast<size_t>(n));
    skip_bytes(r, n);
    count += n;
  }
  if (count < payload_length) skip_bytes(r, payload_length - count);
  state.records.packet.complete = true;
}
