// The gatherer: NAV records from the DVD layer's rows, the streams present from the packet
// headers, and the sequence headers of stream 0xE0 from a scan of its payload. The scan keeps
// the video framer's reading of a header: its 4 bytes after the start code, and MPEG-2 when
// the very next start code is an extension whose id is 1.
#include <cstdlib>
#include <cstring>

#include "disc/vobs.h"
#include "payload/pattern_scan.h"
#include "source/source.h"

namespace {

constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtension = 0xB5;

void keep_first(VobsSequence& slot, const VobsSequence& h) {
  if (!slot.seen) slot = h;
}

// The picture size each resolution code stands for at standard s.
void size_of(int s, int r, uint16_t& w, uint16_t& h) {
  const uint16_t lines = s == 0 ? 480 : 576;
  static constexpr uint16_t kWidth[4] = {720, 704, 352, 352};
  w = kWidth[r];
  h = r == 3 ? static_cast<uint16_t>(lines / 2) : lines;
}

void commit(VobsVideo& v, const VobsSequence& h) {
  v.headers += 1;
  keep_first(v.by_mpeg[h.mpeg2 ? 1 : 0], h);
  keep_first(v.by_rate[h.frame_rate_code & 0x0F], h);
  if (h.mpeg2) keep_first(v.by_aspect[h.aspect & 0x0F], h);
  for (int s = 0; s < 2; ++s) {
    for (int r = 0; r < 4; ++r) {
      uint16_t w = 0;
      uint16_t ht = 0;
      size_of(s, r, w, ht);
      if (h.horizontal != w || h.vertical != ht) keep_first(v.by_size[s][r], h);
    }
  }
}

// Every slot whose header begins at or after offset is emptied: the slots keep first headers,
// so the headers before it are the ones the slots held before.
void clear_from(VobsVideo& v, uint64_t offset) {
  auto clear = [offset](VobsSequence& slot) {
    if (slot.seen && slot.offset >= offset) slot = VobsSequence{};
  };
  for (auto& s : v.by_mpeg) clear(s);
  for (auto& s : v.by_rate) clear(s);
  for (auto& s : v.by_aspect) clear(s);
  for (auto& row : v.by_size) {
    for (auto& s : row) clear(s);
  }
}

void try_commit(VobsGather& g) {
  VobsVideoScan& s = g.scan;
  if (!s.waiting || !s.decided || s.got < 4) return;
  commit(g.measure.video, s.pending);
  s.last = s.pending;
  s.last_mpeg2 = s.pending.mpeg2;
  s.last_decider = s.decider;
  s.waiting = false;
}

void decide(VobsGather& g, bool mpeg2, uint64_t at) {
  VobsVideoScan& s = g.scan;
  s.pending.mpeg2 = mpeg2;
  s.decided = true;
  s.decider = at;
  try_commit(g);
}

void start_code(VobsGather& g, uint8_t c, uint64_t first, uint64_t at) {
  VobsVideoScan& s = g.scan;
  if (s.waiting && !s.decided) {
    if (c == kExtension) {
      s.ext_next = true;
    } else {
      decide(g, false, at);
    }
  }
  if (c == kSequenceHeader) {
    s.waiting = true;
    s.decided = false;
    s.pending = VobsSequence{};
    s.pending.seen = true;
    s.pending.offset = first;
    s.need = 4;
    s.got = 0;
  }
}

void header_byte(VobsGather& g, uint8_t b) {
  VobsVideoScan& s = g.scan;
  s.bytes[s.got++] = b;
  if (s.got < s.need) return;
  s.need = 0;
  const uint8_t* h = s.bytes;
  s.pending.horizontal = static_cast<uint16_t>(h[0] << 4 | h[1] >> 4);
  s.pending.vertical = static_cast<uint16_t>((h[1] & 0x0F) << 8 | h[2]);
  s.pending.aspect = static_cast<uint8_t>(h[3] >> 4);
  s.pending.frame_rate_code = h[3] & 0x0F;
  try_commit(g);
}

// The start code prefixes 0x00 0x00 0x01 that lie whole in one span of n bytes (each begins
// before n - 2), found by the level-1 scan's search on the run's fastest path, a batch of hits
// at a time and handed out in order.
struct Prefixes {
  const uint8_t* d = nullptr;
  int32_t end = 0;     // n - 2: where a prefix may no longer begin
  int32_t hits[kScanHits];
  int32_t count = 0;   // hits of the latest batch
  int32_t next = 0;    // the first of them not yet handed out
  int32_t resume = 0;  // where the search goes on after the batch
};

// The first prefix at or after from; end when there is none.
size_t next_prefix(Prefixes& p, size_t from) {
  static const ScanPath path = choose_scan_path(fastest_scan_path(), std::getenv("PSSIFT_SIMD"));
  const auto at = static_cast<int32_t>(from);
  for (;;) {
    while (p.next < p.count && p.hits[p.next] < at) ++p.next;
    if (p.next < p.count) return static_cast<size_t>(p.hits[p.next]);
    if (p.resume >= p.end) return static_cast<size_t>(p.end);
    const int32_t start = at > p.resume ? at : p.resume;
    p.resume = p.end;
    p.count = find_start_code_prefixes(path, p.d, start, p.end, p.hits, &p.resume);
    p.next = 0;
  }
}

// The bytes of one span of video payload.
void scan(VobsGather& g, const uint8_t* d, size_t n) {
  VobsVideoScan& s = g.scan;
  const uint64_t base = s.at;
  size_t i = 0;
  Prefixes prefixes;
  prefixes.d = d;
  prefixes.end = n > 2 ? static_cast<int32_t>(n - 2) : 0;
  while (i < n) {
    const uint64_t at = base + i;
    const uint8_t b = d[i];
    if (s.need != 0) header_byte(g, b);
    if (s.ext_next) {
      s.ext_next = false;
      decide(g, b >> 4 == 1, at);
    }
    if (s.code_next) {
      s.code_next = false;
      start_code(g, b, s.code_first, at);
    } else if (b == 0x01 && s.zeros >= 2) {
      s.code_next = true;
      s.code_first = s.zero_at[0];
    }
    // The zeros before the next byte.
    if (b == 0x00) {
      s.zero_at[0] = s.zero_at[1];
      s.zero_at[1] = at;
      if (s.zeros < 2) s.zeros += 1;
    } else {
      s.zeros = 0;
    }
    ++i;
    // Nothing to gather or decide: on to the next start code prefix that lies whole in the
    // span, or to its last two bytes (a prefix may begin there and end in the next span). The
    // zeros counted so far matter only for a prefix that began before i, which the bytes just
    // taken have already told.
    if (s.need == 0 && !s.ext_next && !s.code_next && s.zeros == 0 && i + 2 < n) {
      const size_t j = next_prefix(prefixes, i);
      if (j > i) i = j;
    }
  }
  s.at = base + n;
}

}  // namespace

void vobs_gather_start(VobsGather& g) {
  g.measure.navs.clear();
  g.measure.sectors = 0;
  g.measure.has_first_decoded = false;
  g.measure.first_decoded_offset = 0;
  g.measure.video = VobsVideo{};
  g.measure.streams = VobsStreams{};
  g.scan = VobsVideoScan{};
  g.ended = false;
}

void vobs_packet(VobsGather& g, const PacketRecord& p) {
  VobsStreams& st = g.measure.streams;
  g.scan.in_video = p.stream_id == 0xE0;
  if (g.scan.in_video) g.scan.at = p.payload_offset;
  int audio = -1;
  uint8_t coding = 0;
  if (p.stream_id >= 0xC0 && p.stream_id <= 0xC7) {
    audio = p.stream_id - 0xC0;
    coding = kVobsMpegAudio;
  } else if (p.stream_id == 0xBD && p.has_substream) {
    const uint8_t sub = p.substream;
    if (sub >= 0x80 && sub <= 0x87) {
      audio = sub - 0x80;
      coding = kVobsAc3;
    } else if (sub >= 0x88 && sub <= 0x8F) {
      audio = sub - 0x88;
      coding = kVobsDts;
    } else if (sub >= 0xA0 && sub <= 0xA7) {
      audio = sub - 0xA0;
      coding = kVobsLpcm;
    } else if (sub >= 0x20 && sub <= 0x3F) {
      const int n = sub - 0x20;
      if (!st.subpicture[n]) {
        st.subpicture[n] = true;
        st.subpicture_offset[n] = p.offset;
      }
    }
  }
  if (audio >= 0 && !st.audio[audio]) {
    st.audio[audio] = true;
    st.audio_coding[audio] = coding;
    st.audio_offset[audio] = p.offset;
  }
}

void vobs_payload(VobsGather& g, const uint8_t* data, size_t size) {
  if (g.scan.in_video && size > 0) scan(g, data, size);
}

void vobs_nav_row(VobsGather& g, const DvdNavRow& row) {
  VobsNav nav;
  nav.sector = vobs_sector(row.offset);
  nav.decoded = row.decoded;
  if (row.decoded) {
    nav.s_ptm = row.vobu_s_ptm;
    nav.e_ptm = row.vobu_e_ptm;
    nav.lbn = row.lbn;
    nav.vob_idn = row.vob_idn;
    nav.c_idn = row.c_idn;
    if (!g.measure.has_first_decoded) {
      g.measure.has_first_decoded = true;
      g.measure.first_decoded_offset = row.offset;
    }
  }
  g.measure.navs.push_back(nav);
}

void vobs_end(VobsGather& g, uint64_t end_offset, uint64_t vobs_bytes) {
  VobsVideoScan& s = g.scan;
  VobsMeasure& m = g.measure;
  // A header told MPEG-2 by an extension id the data no longer hold is MPEG-1 after all.
  if (s.last.seen && s.last_mpeg2 && s.last.offset < end_offset && s.last_decider >= end_offset) {
    clear_from(m.video, s.last.offset);
    s.last.mpeg2 = false;
    commit(m.video, s.last);
    m.video.headers -= 1;  // counted already
  }
  // A header whose bytes came: MPEG-1 when no start code followed it before the end.
  if (s.waiting && s.pending.offset < end_offset && s.got >= 4) {
    const bool mpeg2 = s.decided && s.pending.mpeg2 && s.decider < end_offset;
    s.pending.mpeg2 = mpeg2;
    commit(m.video, s.pending);
  }
  s.waiting = false;
  clear_from(m.video, end_offset);
  VobsStreams& st = m.streams;
  for (int n = 0; n < 8; ++n) {
    if (st.audio[n] && st.audio_offset[n] >= end_offset) st.audio[n] = false;
  }
  for (int n = 0; n < 32; ++n) {
    if (st.subpicture[n] && st.subpicture_offset[n] >= end_offset) st.subpicture[n] = false;
  }
  m.sectors = vobs_bytes / 2048 + (vobs_bytes % 2048 != 0 ? 1 : 0);
  g.ended = true;
}

void vobs_file_name(const char* path, char* out, size_t cap) {
  if (cap == 0) return;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/') name = p + 1;
  }
  size_t len = std::strlen(name);
  if (len >= 2 && name[len - 2] == ';' && name[len - 1] == '1') len -= 2;
  if (len >= 1 && name[len - 1] == '.') len -= 1;
  size_t k = 0;
  for (; k < len && k + 1 < cap; ++k) {
    const char c = name[k];
    out[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  out[k] = '\0';
}

bool vobs_locate_in_source(void* source, uint64_t vobs_offset, VobsPlace& out) {
  const Source& src = *static_cast<const Source*>(source);
  int part = 0;
  uint64_t offset = 0;
  if (!source_locate(src, vobs_offset, &part, &offset)) return false;
  vobs_file_name(source_part_path(src, part), out.file, sizeof out.file);
  out.offset = offset;
  return true;
}
