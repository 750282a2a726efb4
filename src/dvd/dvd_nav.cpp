// NAV packs: a pack with a private stream 2 packet whose first payload byte is 0x00 (PCI) or
// 0x01 (DSI) begins a VOBU. Its 2048 bytes are read back from the file, compared with the
// layout every NAV pack has (pack header without stuffing, an 18-byte system header, the PCI
// packet of 980 bytes and the DSI packet of 1018), and its fields decoded when it has it.
#include <cstring>

#include "dvd/dvd_state.h"

namespace {

// The layout's bytes, by position from the pack start code, in the order they are compared.
// Position 13 is the pack_stuffing_length byte: only its low 3 bits are compared (with 0).
struct LayoutByte {
  uint16_t pos;
  uint8_t value;
};
constexpr LayoutByte kLayout[] = {
    {13, 0x00},   {14, 0x00},   {15, 0x00},   {16, 0x01},   {17, 0xBB},   {18, 0x00},
    {19, 0x12},   {38, 0x00},   {39, 0x00},   {40, 0x01},   {41, 0xBF},   {42, 0x03},
    {43, 0xD4},   {44, 0x00},   {1024, 0x00}, {1025, 0x00}, {1026, 0x01}, {1027, 0xBF},
    {1028, 0x03}, {1029, 0xFA}, {1030, 0x01}};

constexpr size_t kPciFirst = 45;
constexpr size_t kPciEnd = 1024;
constexpr size_t kDsiFirst = 1031;

// The first layout position that differs or lies at or past avail (the bytes the file holds).
uint16_t first_bad(const uint8_t* b, size_t avail) {
  for (const LayoutByte& l : kLayout) {
    if (l.pos >= avail) return l.pos;
    const uint8_t got = l.pos == 13 ? static_cast<uint8_t>(b[13] & 7) : b[l.pos];
    if (got != l.value) return l.pos;
  }
  return kDvdLayoutRight;
}

uint16_t first_missing(size_t avail) {
  for (const LayoutByte& l : kLayout) {
    if (l.pos >= avail) return l.pos;
  }
  return kDvdLayoutRight;
}

uint32_t be32(const uint8_t* b, size_t pos) {
  return (static_cast<uint32_t>(b[pos]) << 24) | (static_cast<uint32_t>(b[pos + 1]) << 16) |
         (static_cast<uint32_t>(b[pos + 2]) << 8) | b[pos + 3];
}

uint16_t be16(const uint8_t* b, size_t pos) {
  return static_cast<uint16_t>((b[pos] << 8) | b[pos + 1]);
}

// Eight bytes at a time: most NAV packs are read whole, a placeholder's to its last byte.
bool all_zero(const uint8_t* b, size_t from, size_t to) {
  uint64_t any = 0;
  size_t i = from;
  for (; i + 8 <= to; i += 8) {
    uint64_t word;
    std::memcpy(&word, b + i, 8);
    any |= word;
  }
  for (; i < to; ++i) any |= b[i];
  return any == 0;
}

void decode(DvdFields& f, const uint8_t* b) {
  f.pci_lbn = be32(b, 45);
  f.s_ptm = be32(b, 57);
  f.e_ptm = be32(b, 61);
  f.se_e_ptm = be32(b, 65);
  f.scr = be32(b, 1031);
  f.lbn = be32(b, 1035);
  f.vobu_ea = be32(b, 1039);
  for (size_t i = 0; i < 3; ++i) f.ref_ea[i] = be32(b, 1043 + 4 * i);
  f.vob_idn = be16(b, 1055);
  f.c_idn = b[1058];
  f.next_video = be32(b, 1265);
  for (size_t i = 0; i < 19; ++i) f.fwda[i] = be32(b, 1269 + 4 * i);
  f.next_vobu = be32(b, 1345);
  f.prev_vobu = be32(b, 1349);
  for (size_t i = 0; i < 19; ++i) f.bwda[i] = be32(b, 1353 + 4 * i);
  f.prev_video = be32(b, 1429);
  for (size_t i = 0; i < 8; ++i) f.a_synca[i] = be16(b, 1433 + 2 * i);
  for (size_t i = 0; i < 32; ++i) f.sp_synca[i] = be32(b, 1449 + 4 * i);
}

// Makes room for one more VOBU: the oldest goes, judged first if it was not.
void make_room(DvdState& st) {
  if (st.count - st.oldest < kDvdVobuCap) return;
  DvdVobu& old = st.vobus[st.oldest % kDvdVobuCap];
  if (!old.judged) {
    st.summary.window_capped = true;
    dvd_judge_vobu(st, old, true);
    st.judge_next = st.oldest + 1;
  }
  ++st.oldest;
}

// Queues the NAV pack's audio addresses that are to be judged; a full queue judges its oldest
// now, with the packs known so far.
void queue_sync(DvdState& st, const DvdVobu& v) {
  bool any = false;
  for (uint16_t x : v.f.a_synca) any = any || (x != 0 && x != 0x3FFF);
  if (!any) return;
  if (st.sync_count - st.sync_head == kDvdSyncRing) {
    st.summary.window_capped = true;
    dvd_judge_synca(st, st.syncs[st.sync_head % kDvdSyncRing]);
    ++st.sync_head;
  }
  DvdAudioSync& a = st.syncs[st.sync_count++ % kDvdSyncRing];
  a.pack = v.pack;
  a.offset = v.offset;
  a.scr27 = v.scr27;
  for (size_t i = 0; i < 8; ++i) a.a_synca[i] = v.f.a_synca[i];
}

}  // namespace

void dvd_nav_candidate(DvdState& st, const DvdPacket& p) {
  if (p.payload_size < 1 || st.cb.read_at == nullptr) return;
  if (st.count > 0 && st.vobus[(st.count - 1) % kDvdVobuCap].pack == st.cur.pack) return;
  uint8_t first = 0xFF;
  if (st.cb.read_at(st.cb.context, p.payload_offset, &first, 1) != 1 || first > 1) return;
  make_room(st);
  if (st.count > 0) {
    DvdVobu& prev = st.vobus[(st.count - 1) % kDvdVobuCap];
    prev.last_pack = st.cur.pack - 1;
    prev.closed = true;
  }
  DvdVobu& v = st.vobus[st.count % kDvdVobuCap];
  v = DvdVobu{};
  v.nav = st.count;
  v.nav_packet = p.offset;
  v.pack = st.cur.pack;
  st.vobu_packs[st.count % kDvdVobuCap] = st.cur.pack;
  v.offset = st.cur.offset;
  v.scr27 = st.cur_scr27;
  v.scr_base = st.cur.scr_base;
  v.last_pack = st.cur.pack;
  v.window = 0xFFFFFFFF;
  size_t n = st.cb.read_at(st.cb.context, st.cur.offset, st.buf, kDvdPackSize);
  if (n > kDvdPackSize) n = kDvdPackSize;
  v.avail = static_cast<uint16_t>(n);
  v.bad = first_bad(st.buf, n);
  if (v.bad == kDvdLayoutRight && n == kDvdPackSize) {
    decode(v.f, st.buf);
    v.empty = all_zero(st.buf, kPciFirst, kPciEnd) && all_zero(st.buf, kDsiFirst, kDvdPackSize);
    v.decoded = !v.empty;
  }
  ++st.count;
  st.want_judge = true;
  ++st.summary.nav_packs;
  ++st.summary.vobus;
  dvd_nav_settle(st);
}

// A NAV pack is settled once the file is known to hold its 2048 bytes; at the end, a pack the
// data stops inside is cut there (and so not laid out right). A settled decoded NAV pack's
// audio addresses wait for the packs they may lead to.
void dvd_nav_settle(DvdState& st) {
  if (st.count == st.oldest || st.vobus[(st.count - 1) % kDvdVobuCap].settled) return;
  uint64_t k = st.count;
  while (k > st.oldest && !st.vobus[(k - 1) % kDvdVobuCap].settled) --k;
  for (; k < st.count; ++k) {
    DvdVobu& v = st.vobus[k % kDvdVobuCap];
    if (!st.ended) {
      if (st.confirmed < v.offset + kDvdPackSize) break;
    } else {
      const uint64_t held = st.end_offset > v.offset ? st.end_offset - v.offset : 0;
      if (held < v.avail) {
        v.avail = static_cast<uint16_t>(held);
        const uint16_t missing = first_missing(held);
        if (missing < v.bad) v.bad = missing;
        v.decoded = false;
        v.empty = false;
      }
    }
    v.settled = true;
    st.want_judge = true;
    if (v.decoded) queue_sync(st, v);
    // The first NAV pack is known for sure once settled: the packs before it have none.
    if (!st.missing_done) {
      st.missing_done = true;
      if (v.pack > 0) {
        dvd_report(st, CheckRule::nav_missing, 0, 0, st.first_offset, st.first_scr27, v.pack, 1);
      }
    }
  }
}
