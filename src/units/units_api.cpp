// The units layer's entry points: packs and packets as the caller walks them, the payload
// spans, and the end. A packet's payload passes its DVD substream header (kept for LPCM, whose
// pointer and format the framer reads), then goes to its stream's framer.
#include <cstring>
#include <new>

#include "state/records.h"
#include "stats/stream_stats.h"
#include "units/units_state.h"

namespace {

int stream_index(const UnitsPacket& p) { return units_stream_slot(p.key, p.is_vob); }
// Builds each slot's fixed kind and key as the inverse of units_stream_slot: slot 19 gets MPEG
// audio stream 0xC3, slot 50 gets AC3 substream 0x82, slot 66 LPCM substream 0xA2.
void init_stream(UnitsStream& s, int index) {
  if (index < 16) {
    s.kind = UnitsKind::video;
    s.key.stream_id = static_cast<uint8_t>(0xE0 + index);
    return;
  }
  if (index < 48) {
    s.kind = UnitsKind::mpa;
    s.key.stream_id = static_cast<uint8_t>(0xC0 + index - 16);
    return;
  }
  // Every slot from 48 up is a private stream 1 substream.
  s.key.stream_id = 0xBD;
  s.key.has_substream = true;
  if (index < 56) {
    s.kind = UnitsKind::ac3;
    s.key.substream = static_cast<uint8_t>(0x80 + index - 48);
  } else if (index < 64) {
    s.kind = UnitsKind::dts;
    s.key.substream = static_cast<uint8_t>(0x88 + index - 56);
  } else if (index < 72) {
    s.kind = UnitsKind::lpcm;
    s.key.substream = static_cast<uint8_t>(0xA0 + index - 64);
  } else {
    s.kind = UnitsKind::spu;
    s.key.substream = static_cast<uint8_t>(0x20 + index - 72);
  }
}

// The first data byte of the current packet has come.
void begin_packet_data(UnitsState& st, UnitsStream& s) {
  // Runs once per packet, at its first data byte, so a packet whose payload holds only substream
  // header bytes adds no ring entry.
  st.data_started = true;
  // A stream joins the active list once, on its first data byte; units_finish, units_release and
  // units_pending_offset scan only active streams.
  if (!s.active) {
    s.active = true;
    st.active[st.active_count++] = static_cast<int16_t>(st.cur);
  }
  // Each ring entry ties the stream position where a packet's data begins to its file location,
  // which units_loc walks back from newest to oldest; when the ring is full the oldest entry is
  // overwritten.
  s.ring_head = (s.ring_head + 1) % kUnitsRing;
  if (s.ring_count < kUnitsRing) ++s.ring_count;
  UnitsPacketRec& e = s.ring[s.ring_head];
  e = st.pkt_rec;
  e.begin = s.pos;
  // Skips the substream header so that `begin` maps to the first data byte.
  e.loc.offset = st.pkt.payload_offset + st.hdr_len;
  e.loc.pack = st.pack;
  e.loc.packet = st.pkt.packet;
  e.loc.segment = st.segment;
  // LPCM reads its pointer and format from the kept header, and subpicture is told whether the
  // packet has a PTS, before this packet's data reaches the framer.
  if (s.kind == UnitsKind::lpcm) units_lpcm_packet(s, st.hdr, st.pkt.payload_size);
  if (s.kind == UnitsKind::spu) units_spu_packet(st, s, st.pkt.has_pts);
}

}  // namespace

// The table index of a modelled stream, -1 for the rest.
int units_stream_slot(const StreamKey& key, bool is_vob) {
  // Video 0xE0-0xEF map to 0-15 and audio 0xC0-0xDF to 16-47; private stream 1 maps only when read
  // as a DVD file with a substream, so 0xBD substream 0x80 outside one gives -1.
  const uint8_t id = key.stream_id;
  if (id >= 0xE0 && id <= 0xEF) return id - 0xE0;
  if (id >= 0xC0 && id <= 0xDF) return 16 + (id - 0xC0);
  if (id != 0xBD || !is_vob || !key.has_substream) return -1;
  const uint8_t sub = key.substream;
  if (sub >= 0x80 && sub <= 0x87) return 48 + (sub - 0x80);
  if (sub >= 0x88 && sub <= 0x8F) return 56 + (sub - 0x88);
  if (sub >= 0xA0 && sub <= 0xA7) return 64 + (sub - 0xA0);
  if (sub >= 0x20 && sub <= 0x3F) return 72 + (sub - 0x20);
  return -1;
}

int units_substream_header_bytes(int slot) {
  // The ranges match init_stream's kinds.
  if (slot < 48) return 0;
  if (slot < 64) return 4;   // AC3, DTS
  if (slot < 72) return 7;   // LPCM
  return 1;                  // subpicture
}

bool units_packet_times(const UnitsState& st, UnitsPacketTimes& out) {
  out = UnitsPacketTimes{};
  // cur is -1 after a packet of a stream with no slot and after units_finish; out is already
  // zeroed then.
  if (st.cur < 0) return false;
  out.has_pts = st.pkt_rec.has_pts;
  out.has_dts = st.pkt_rec.has_dts;
  out.pts = st.pkt_rec.pts90;
  out.dts = st.pkt_rec.dts90;
  out.segment = st.segment;
  return true;
}

int64_t units_stream_data(const UnitsState& st, int slot) {
  if (slot < 0 || slot >= kUnitsStreams) return 0;
  return st.streams[slot].pos;
}

UnitsState* units_create(const UnitsCallbacks& callbacks) {
  // Returns null when allocation fails.
  auto* st = new (std::nothrow) UnitsState();
  if (st == nullptr) return nullptr;
  st->cb = callbacks;
  for (int i = 0; i < kUnitsStreams; ++i) init_stream(st->streams[i], i);
  units_pool_init(*st);
  return st;
}

void units_destroy(UnitsState* state) { delete state; }

void units_set_scan_path(UnitsState& state, ScanPath path) { state.scan_path = path; }

void units_stream_name(const StreamKey& key, char* out) {
  if (key.has_substream) {
    format_substream_name(key.substream, out);
  } else {
    format_stream_name(key.stream_id, out);
  }
}

UnitsPacket units_packet_of(const PacketRecord& r, bool is_vob) {
  UnitsPacket u;
  u.packet = r.number;
  u.key = StreamKey{r.stream_id, r.has_substream, r.substream};
  u.is_vob = is_vob;
  u.has_pts = r.has_pts;
  u.has_dts = r.has_dts;
  u.pts = r.pts;
  u.dts = r.dts;
  u.payload_offset = r.payload_offset;
  u.payload_size = r.payload_size;
  return u;
}

void units_pack(UnitsState& st, const UnitsPack& pack) {
  // A pack whose SCR is below the previous pack's starts a new clock segment: SCRs 900 then 300
  // step the segment; an equal SCR does not.
  if (st.have_pack && pack.scr < st.scr) ++st.segment;
  st.have_pack = true;
  st.pack = pack.pack;
  st.scr = pack.scr;
}

void units_packet(UnitsState& st, const UnitsPacket& packet) {
  // After units_finish every packet is ignored, and cur -1 makes units_data drop its spans.
  st.cur = st.finished ? -1 : stream_index(packet);
  if (st.cur < 0) return;
  UnitsStream& s = st.streams[st.cur];
  st.pkt = packet;
  st.hdr_len = static_cast<uint8_t>(units_substream_header_bytes(st.cur));
  st.hdr_got = 0;
  st.data_started = false;
  // Timestamps are unwrapped here, so units_packet_times can answer before any data arrives.
  units_unwrap_packet(st, s, packet, st.pkt_rec);
}

void units_data(UnitsState& st, const uint8_t* data, size_t n) {
  if (st.cur < 0 || data == nullptr || n == 0) return;
  UnitsStream& s = st.streams[st.cur];
  // Header bytes gather across spans: with an LPCM header of 7, spans of 3 and 10 bytes give 3
  // then 4 header bytes, and 6 data bytes go on to the framer.
  if (st.hdr_got < st.hdr_len) {
    size_t take = static_cast<size_t>(st.hdr_len - st.hdr_got);
    if (take > n) take = n;
    std::memcpy(st.hdr + st.hdr_got, data, take);
    st.hdr_got = static_cast<uint8_t>(st.hdr_got + take);
    data += take;
    n -= take;
    if (n == 0) return;
  }
  if (!st.data_started) begin_packet_data(st, s);
  const int64_t span_pos = s.pos;
  // pos advances before framing, so units_loc and the frontier already cover this span.
  s.pos += static_cast<int64_t>(n);
  if (!s.next_loc_valid && s.next_start < s.pos) {
    s.next_loc = units_loc(s, s.next_start);
    s.next_loc_valid = true;
  }
  switch (s.kind) {
    case UnitsKind::video: units_video_data(st, s, data, n, span_pos); break;
    case UnitsKind::mpa:
    case UnitsKind::ac3:
    case UnitsKind::dts: units_sync_data(st, s, data, n, span_pos); break;
    case UnitsKind::lpcm: units_lpcm_data(st, s, n, span_pos); break;
    case UnitsKind::spu: units_spu_data(st, s, data, n, span_pos); break;
  }
  // Release is tried only when the earliest waiting unit is complete; otherwise none could leave.
  if (st.heap_size > 0 && st.slots[st.heap[0]].complete) units_release(st, false);
}

void units_finish(UnitsState& st) {
  if (st.finished) return;
  // Each active stream completes its open unit with the bytes it has.
  for (int i = 0; i < st.active_count; ++i) {
    UnitsStream& s = st.streams[st.active[i]];
    switch (s.kind) {
      case UnitsKind::video: units_video_finish(st, s); break;
      case UnitsKind::mpa:
      case UnitsKind::ac3:
      case UnitsKind::dts: units_sync_finish(st, s); break;
      case UnitsKind::lpcm: units_lpcm_finish(st, s); break;
      case UnitsKind::spu: units_spu_finish(st, s); break;
    }
  }
  // With finished set the frontier of every stream is none, and release(all) empties the heap in
  // first-byte order.
  st.finished = true;
  st.cur = -1;
  units_release(st, true);
}
