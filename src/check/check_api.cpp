// The model's entry points: packs, system headers, packets and their payload spans, the end.
// A packet's data is booked in its stream's ring before the units layer frames it, so that a
// unit completed by these bytes finds where each of its bytes lies; the packet is merged with
// the removals when the next element begins.
#include <cstdlib>
#include <new>

#include "check/check_state.h"
#include "state/records.h"

namespace {

int stream_entry(const StreamKey& key) {
  return key.has_substream ? 256 + key.substream : key.stream_id;
}

// Streams with no buffer at all: program stream map, padding, private stream 2, directory.
bool has_buffer(uint8_t stream_id) {
  return stream_id != 0xBC && stream_id != 0xBE && stream_id != 0xBF && stream_id != 0xFF;
}

// The substream header in front of a DVD substream's data, for the kinds without units too.
uint32_t substream_header(uint8_t substream) {
  if (substream >= 0x80 && substream <= 0x8F) return 4;
  if (substream >= 0xA0 && substream <= 0xAF) return 7;
  return 1;
}

void activate(CheckState& st, CheckModel& m, int slot) {
  if (m.active) return;
  m.active = true;
  st.active[st.active_count++] = static_cast<int16_t>(slot);
}

// The next element begins: the current packet is complete. At a pack the events are taken
// right after, by the new SCR, for every stream at once (in the same order, as the events are
// taken by their times), so the packet is only closed there.
void close_packet(CheckState& st, bool advance) {
  if (st.cur_model >= 0) {
    CheckModel& m = st.models[st.cur_model];
    check_close_packet(m);
    if (advance) check_advance(st, m, false);
  }
  st.cur_model = -1;
  st.cur_entry = -1;
  if (advance) check_flush_violations(st, false);
}

// The first data byte of the current packet of a modelled stream.
void open_packet(CheckState& st, CheckModel& m) {
  m.ring_head = (m.ring_head + 1) % kCheckRing;
  if (m.ring_count < kCheckRing) m.ring_count += 1;
  CheckPkt& p = m.ring[m.ring_head];  // every field is set here
  p.seq = ++m.pkt_seq;
  p.pack = st.pack.number;
  p.first_offset = st.data_offset;
  p.begin_pos = m.pos;
  p.end_pos = m.pos;
  p.e_before = m.e_total;
  p.z_before = m.z_total;
  p.arrives = st.have_pack && st.pack.rate != 0;
  p.rate0 = st.have_pack && st.pack.rate == 0;
  p.segment = st.segment;
  p.bs = check_bs_now(st, m, p.bs_known);
  p.scr = st.pack.scr;
  p.ref = st.pack.offset + 8;
  p.rate = st.pack.rate;
  p.cursor = 0;
  p.settled = !p.arrives;
  p.reported = false;
  p.end_time = CheckTime{};
  m.window += 1;
  m.open = true;
  if (m.pos == 0) m.first_data_offset = st.data_offset;
  if (m.seg_count == 0 || m.seg_id[m.seg_count - 1] != st.segment) {
    if (m.seg_count == 2) {
      m.seg_id[0] = m.seg_id[1];
      m.seg_e[0] = m.seg_e[1];
      m.seg_count = 1;
    }
    m.seg_id[m.seg_count] = st.segment;
    m.seg_e[m.seg_count] = m.e_total;
    m.seg_count += 1;
  }
}

}  // namespace

CheckState* check_create(const CheckConfig& config) {
  auto* st = new (std::nothrow) CheckState();
  if (st == nullptr) return nullptr;
  st->cfg = config;
  if (st->cfg.listed > kCheckMaxListed) st->cfg.listed = kCheckMaxListed;
  st->dvd = config.is_vob && config.is_mpeg2;
  const size_t listed = static_cast<size_t>(st->cfg.listed) * kRuleCount;
  st->listed = new (std::nothrow) CheckViolation[listed > 0 ? listed : 1];
  UnitsCallbacks cb;
  cb.context = st;
  cb.unit = check_on_unit;
  cb.loss = check_on_loss;
  cb.complete = check_on_complete;
  cb.picture = check_on_picture;
  cb.sequence_end = check_on_sequence_end;
  st->units = units_create(cb);
  st->heap = static_cast<CheckViolation*>(std::calloc(kCheckHeap, sizeof(CheckViolation)));
  st->pool = static_cast<CheckAu*>(std::calloc(kCheckPool, sizeof(CheckAu)));
  if (st->listed == nullptr || st->units == nullptr || st->heap == nullptr ||
      st->pool == nullptr || !check_dvd_create(*st)) {
    check_destroy(st);
    return nullptr;
  }
  units_set_scan_path(*st->units, config.scan_path);
  check_pool_init(*st);
  for (int slot = 0; slot < kUnitsStreamSlots; ++slot) {
    CheckModel& m = st->models[slot];
    m.video = slot < 16;
    m.gap_rule = slot < 72;  // video, MPEG audio, AC3, DTS, LPCM
  }
  return st;
}

void check_destroy(CheckState* state) {
  if (state == nullptr) return;
  if (state->units != nullptr) units_destroy(state->units);
  if (state->nav != nullptr) dvd_destroy(state->nav);
  delete[] state->listed;
  std::free(state->heap);
  std::free(state->pool);
  delete state;
}

void check_pack(CheckState& st, const CheckPack& pack) {
  st.pack_flushed = false;
  close_packet(st, false);
  st.position = pack.offset;
  check_dvd_pack_size(st, pack.offset);
  const uint64_t rate = static_cast<uint64_t>(pack.mux_rate) * 50;
  const bool restart = st.have_pack && pack.scr < st.pack.scr;
  check_pack_rules(st, pack, rate);

  CheckPackInfo info;
  info.valid = true;
  info.number = pack.number;
  info.offset = pack.offset;
  info.scr = pack.scr;
  info.rate = rate;
  if (!st.have_pack) {
    st.first_scr = pack.scr;
  } else if (restart) {
    st.duration.num += static_cast<CheckInt128>(st.pack.scr - st.first_scr);
    st.segment += 1;
    st.first_scr = pack.scr;
  }
  info.segment = st.segment;
  st.pack = info;
  st.have_pack = true;
  st.packs[pack.number % kCheckPacks] = info;
  st.pack_count += 1;
  units_pack(*st.units, UnitsPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  if (st.nav != nullptr) {
    dvd_pictures_until(*st.nav, units_pending_offset(*st.units));
    dvd_pack(*st.nav, DvdPack{pack.number, pack.offset, pack.scr / 300,
                              static_cast<uint32_t>(pack.scr % 300), pack.mux_rate, true});
  }
  // Units whose time has come leave now, also in streams that have no packet for a while.
  for (int i = 0; i < st.active_count; ++i) check_advance(st, st.models[st.active[i]], false);
  check_flush_violations(st, false);
  st.pack_flushed = true;
}

void check_system_header(CheckState& st, const uint32_t* bound_bytes, const bool* has_bound) {
  st.pack_flushed = false;
  close_packet(st, true);
  st.have_sys = true;
  for (int i = 0; i < 256; ++i) {
    st.sys_bounds[i] = bound_bytes[i];
    st.sys_has_bound[i] = has_bound[i];
  }
}

void check_packet(CheckState& st, const CheckPacket& packet) {
  // Right after a pack no packet is open, and nothing has changed since the pack's flush.
  if (!st.pack_flushed) close_packet(st, true);
  st.pack_flushed = false;
  st.position = packet.offset;
  UnitsPacket up;
  up.packet = packet.number;
  up.key = packet.key;
  up.is_vob = st.dvd;
  up.has_pts = packet.has_pts;
  up.has_dts = packet.has_dts;
  up.pts = packet.pts;
  up.dts = packet.dts;
  up.payload_offset = packet.payload_offset;
  up.payload_size = packet.payload_size;
  units_packet(*st.units, up);
  if (st.nav != nullptr) {
    dvd_packet(*st.nav, DvdPacket{packet.number, packet.offset, packet.key.stream_id,
                                  packet.key.has_substream, packet.key.substream,
                                  packet.payload_offset, packet.payload_size, packet.has_pts,
                                  packet.has_dts, packet.pts, packet.dts});
  }
  if (!has_buffer(packet.key.stream_id)) return;

  const int entry = stream_entry(packet.key);
  CheckStream& s = st.streams[entry];
  if (!s.seen) {
    s.seen = true;
    s.key = packet.key;
  }
  s.packets += 1;
  st.cur_entry = entry;
  st.hdr_got = 0;
  const int slot = units_stream_slot(packet.key, st.dvd);
  if (slot < 0) {
    st.hdr_len = packet.key.has_substream ? substream_header(packet.key.substream) : 0;
    st.data_offset = packet.payload_offset + st.hdr_len;
    // Private stream 1 outside DVD files is one stream with a buffer; the other streams
    // without units have none (DVD substreams of other kinds, ECM, EMM, DSM-CC, ...).
    if (!st.dvd && packet.key.stream_id == 0xBD) check_unframed_packet_rules(st, s, packet);
    return;
  }
  CheckModel& m = st.models[slot];
  s.model = static_cast<int16_t>(slot);
  m.entry = static_cast<int16_t>(entry);
  activate(st, m, slot);
  st.cur_model = slot;
  st.hdr_len = static_cast<uint32_t>(units_substream_header_bytes(slot));
  st.data_offset = packet.payload_offset + st.hdr_len;
  if (packet.has_buffer_size) {
    m.own_bs_known = true;
    m.own_bs = packet.buffer_size;
  }
  check_packet_rules(st, m, packet);
}

void check_data(CheckState& st, const uint8_t* data, size_t n) {
  st.pack_flushed = false;
  if (st.cur_entry >= 0 && n > 0) {
    size_t skip = 0;
    if (st.hdr_got < st.hdr_len) {
      skip = st.hdr_len - st.hdr_got;
      if (skip > n) skip = n;
      st.hdr_got += static_cast<uint32_t>(skip);
    }
    const auto k = static_cast<int64_t>(n - skip);
    CheckStream& s = st.streams[st.cur_entry];
    if (k > 0) s.bytes += static_cast<uint64_t>(k);
    if (k > 0 && st.cur_model >= 0) {
      CheckModel& m = st.models[st.cur_model];
      if (!m.open) open_packet(st, m);
      CheckPkt& p = m.ring[m.ring_head];
      p.end_pos += k;
      m.pos += k;
      if (p.arrives) m.e_total += k;
      if (p.rate0) m.z_total += k;
    } else if (k > 0 && st.have_pack && st.pack.rate != 0) {
      // Not modelled: nothing leaves; the bytes of the segment so far.
      if (s.occ_seg != st.segment) {
        s.occ_seg = st.segment;
        s.occ = 0;
      }
      s.occ += k;
      if (s.occ > s.occ_peak) {
        s.occ_peak = s.occ;
        s.occ_peak_pack = st.pack.number;
      }
    }
  }
  units_data(*st.units, data, n);
  if (st.nav != nullptr) dvd_data(*st.nav, data, n);
}

void check_end(CheckState& st, uint64_t end_offset) {
  if (st.ended) return;
  st.pack_flushed = false;
  close_packet(st, true);
  check_dvd_pack_size(st, end_offset);
  if (st.nav != nullptr) dvd_cut(*st.nav, end_offset);  // before the framer's last pictures
  units_finish(*st.units);
  if (st.nav != nullptr) dvd_end(*st.nav, end_offset);
  st.position = ~uint64_t{0};
  for (int i = 0; i < st.active_count; ++i) {
    CheckModel& m = st.models[st.active[i]];
    check_advance(st, m, true);
    check_resolve_gaps(st, m, false, 0, false);
  }
  if (st.have_pack) {
    st.duration.num += static_cast<CheckInt128>(st.pack.scr - st.first_scr);
  }
  // A stream of a kind with units that never had one lost its framing for good.
  for (int i = 0; i < st.active_count; ++i) {
    CheckModel& m = st.models[st.active[i]];
    if (m.units == 0) st.streams[m.entry].modelled = false;
  }
  check_flush_violations(st, true);
  if (st.cfg.sinks.unit_row != nullptr) {
    while (st.row_head != st.row_tail) check_flush_rows(st, true);
  }
  st.ended = true;
}

CheckPacket check_packet_of(const PacketRecord& r, bool is_dvd) {
  CheckPacket p;
  p.number = r.number;
  p.offset = r.offset;
  p.key.stream_id = r.stream_id;
  p.key.has_substream = r.has_substream && is_dvd;
  p.key.substream = p.key.has_substream ? r.substream : 0;
  p.has_pts = r.has_pts;
  p.has_dts = r.has_dts;
  p.pts = r.pts;
  p.dts = r.dts;
  p.has_buffer_size = r.has_buffer_size;
  p.buffer_size = r.buffer_size;
  p.payload_offset = r.payload_offset;
  p.payload_size = r.payload_size;
  return p;
}
