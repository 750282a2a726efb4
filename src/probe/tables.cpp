/*
 * Turns one decoded pack, packet, access unit or DVD NAV pack record into one table row by calling
 * the table writer's field functions in the order of the table's schema, then table_end_row. Each
 * row opens with table_lead on the element's byte offset. A field without a value is still
 * written, as table_absent, so every row of a table has the same number of cells. Timestamps go
 * out twice, as the raw tick count and as seconds over their clock. Stream names come from a table
 * built once, on first use, and shared by every row.
 */
#include "probe/tables.h"

#include "stats/stream_stats.h"

namespace {

// The MPEG system clocks: PTS and DTS tick at 90 kHz and the SCR here is divided by 27 MHz. They
// are TableInt128 so that the denominators built from them below cannot overflow.
constexpr TableInt128 kPtsClock = 90000;
constexpr TableInt128 kScrClock = 27000000;

// A 90 kHz timestamp and its seconds, or two absent fields.
void write_timestamp(TableWriter& w, bool present, uint64_t value) {
  // Both the count and its seconds are left out, so a missing timestamp gives two absent cells and
  // the row keeps its width.
  if (!present) {
    table_absent(w);
    table_absent(w);
    return;
  }
  table_unsigned(w, value);
  table_seconds(w, static_cast<TableInt128>(value), kPtsClock);
}

// Every stream's name, made once for all threads: 256 stream ids, then 256 substreams.
struct StreamNames {
  // Indexed as in make_stream_names: 0 to 255 by stream id, 256 to 511 by 256 plus the substream.
  char name[512][kStreamNameSize];
};

StreamNames make_stream_names() {
  StreamNames n;
  for (int k = 0; k < 512; ++k) {
    // From k = 256 the key has a substream equal to k & 0xFF, and that same value as its stream
    // id. For example, k = 0x1A0 names substream 0xA0. The lookup below picks a substream's name
    // by the substream alone.
    const StreamKey key{static_cast<uint8_t>(k & 0xFF), k >= 256, static_cast<uint8_t>(k & 0xFF)};
    units_stream_name(key, n.name[k]);
  }
  return n;
}

// The name is not looked up for a column left out.
void write_stream_name(TableWriter& w, const StreamKey& key) {
  // When the column is not kept, one absent cell still moves the writer past it, and no name is
  // looked up.
  if (!table_next_kept(w)) {
    table_absent(w);
    return;
  }
  // This is a function-local static, so it is built on the first call. C++ runs that
  // initialisation once, even when several threads reach it together.
  static const StreamNames names = make_stream_names();
  table_text(w, names.name[key.has_substream ? 256 + key.substream : key.stream_id]);
}

}  // namespace

void write_pack_row(TableWriter& w, const PackRecord& pack, uint64_t size) {
  table_lead(w, pack.offset);
  table_unsigned(w, pack.number);
  table_unsigned(w, pack.offset);
  table_unsigned(w, size);
  table_unsigned(w, pack.scr);
  table_seconds(w, static_cast<TableInt128>(pack.scr), kScrClock);
  // mux_rate counts units of 50 bytes per second. For example, 25200 becomes 1260000 bytes per
  // second. The cast to uint64_t comes first so the product is computed in 64 bits.
  table_unsigned(w, static_cast<uint64_t>(pack.mux_rate) * 50);
  table_end_row(w);
}

void write_packet_row(TableWriter& w, const PacketRecord& packet, uint64_t pack) {
  table_lead(w, packet.offset);
  table_unsigned(w, packet.number);
  table_unsigned(w, pack);
  table_unsigned(w, packet.offset);
  table_hex_id(w, packet.stream_id);
  // Without a substream the cell is absent, but the stream name below is still written from the
  // stream id.
  if (packet.has_substream) {
    table_hex_id(w, packet.substream);
  } else {
    table_absent(w);
  }
  write_stream_name(w, StreamKey{packet.stream_id, packet.has_substream, packet.substream});
  table_unsigned(w, packet.packet_length);
  table_unsigned(w, packet.payload_offset);
  table_signed(w, packet.payload_size);
  write_timestamp(w, packet.has_pts, packet.pts);
  write_timestamp(w, packet.has_dts, packet.dts);
  table_optional(w, packet.has_buffer_size, packet.buffer_size);
  table_end_row(w);
}

void write_unit_row(TableWriter& w, const UnitRecord& unit) {
  table_lead(w, unit.offset);
  table_unsigned(w, unit.unit);
  write_stream_name(w, unit.key);
  table_unsigned(w, unit.index);
  table_text(w, unit.kind);
  table_unsigned(w, unit.pack);
  table_unsigned(w, unit.packet);
  table_unsigned(w, unit.offset);
  table_unsigned(w, unit.size);
  table_optional(w, unit.has_pts, unit.pts);
  table_optional(w, unit.has_dts, unit.dts);
  if (unit.has_td) {
    // td is a fraction of 27 MHz ticks, num/den. The seconds are num / (den × 27000000); for
    // example, num 54000000 and den 1 give 2 s.
    table_seconds(w, unit.td.num, static_cast<TableInt128>(unit.td.den) * kScrClock);
    // 1 when td was inferred rather than read; it is written only when td itself is present.
    table_unsigned(w, unit.inferred ? 1 : 0);
  } else {
    table_absent(w);
    table_absent(w);
  }
  table_end_row(w);
}

void write_nav_row(TableWriter& w, const DvdNavRow& row) {
  table_lead(w, row.offset);
  table_unsigned(w, row.nav);
  table_unsigned(w, row.pack);
  table_unsigned(w, row.offset);
  if (row.decoded) {
    const uint32_t fields[] = {row.lbn,       row.scr,       row.vobu_s_ptm, row.vobu_e_ptm,
                               row.vobu_se_e_ptm, row.vobu_ea, row.ref_ea[0], row.ref_ea[1],
                               row.ref_ea[2], row.vob_idn,   row.c_idn};
    for (uint32_t v : fields) table_unsigned(w, v);
    table_hex32(w, row.next_video);
    table_hex32(w, row.next_vobu);
    table_hex32(w, row.prev_vobu);
    table_hex32(w, row.prev_video);
  } else {
    // 15 absent cells: the 11 numbers and the 4 pointers of the decoded branch, so the columns
    // after them stay in place.
    for (int i = 0; i < 15; ++i) table_absent(w);
  }
  table_unsigned(w, row.vobu_packs);
  table_unsigned(w, row.pictures);
  if (row.has_span) {
    // The video span is a fraction of 90 kHz ticks over video_den. Both bounds share this
    // denominator.
    const TableInt128 den = static_cast<TableInt128>(row.video_den) * kPtsClock;
    table_seconds(w, row.video_start_num, den);
    table_seconds(w, row.video_end_num, den);
  } else {
    table_absent(w);
    table_absent(w);
  }
  if (row.decoded) {
    table_seconds(w, row.duration, kPtsClock);
  } else {
    table_absent(w);
  }
  table_end_row(w);
}
