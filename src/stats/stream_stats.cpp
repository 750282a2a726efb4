#include "stats/stream_stats.h"

#include <algorithm>

#include "report/report.h"
#include "state/analysis_state.h"

namespace {

constexpr LineFormat kPayloadDataLine = "  read %d PES packet data bytes\n";

// The DVD substream kinds with a total of their own: the range of ids, the summary label, and
// the substream header that the total leaves out (id, syncword count and first offset for AC3;
// the id for the others).
struct SubstreamKind {
  uint8_t first;
  uint8_t last;
  const char* label;
  uint64_t header_bytes;
};

constexpr SubstreamKind kSubstreamKinds[] = {
    {0x80, 0x87, "    AC3 Audio stream ", 4},
    {0x88, 0x8F, "    DTS Audio stream ", 1},
    {0xA0, 0xAF, "    PCM Audio stream ", 1},
    {0x20, 0x3F, "    Subpicture stream ", 1},
};

const SubstreamKind* substream_kind(uint8_t s) {
  for (const SubstreamKind& kind : kSubstreamKinds) {
    if (s >= kind.first && s <= kind.last) return &kind;
  }
  return nullptr;
}

// The per-kind total of substream s; each table has one entry per id of its kind's range.
uint64_t& kind_total(StreamStats& stats, const SubstreamKind& kind, uint8_t s) {
  const int index = s - kind.first;
  switch (kind.first) {
    case 0x80: return stats.ac3_bytes[index];
    case 0x88: return stats.dts_bytes[index];
    case 0xA0: return stats.pcm_bytes[index];
    default: return stats.subpicture_bytes[index];
  }
}

// Books a DVD private stream 1 payload under its substream; the per-kind totals leave out the
// substream header bytes actually present.
void account_substream(StreamStats& stats, uint8_t s, uint64_t count) {
  stats.packets_by_substream[s] += 1;
  stats.bytes_by_substream[s] += count;
  if (const SubstreamKind* kind = substream_kind(s)) {
    kind_total(stats, *kind, s) += count - std::min(count, kind->header_bytes);
  }
}

const char* stream_summary_name(uint8_t stream_id) {
  switch (stream_id) {
    case 0xBC: return "Program Stream Map";
    case 0xBD: return "Private Stream 1";
    case 0xBE: return "Padding Stream";
    case 0xBF: return "Private Stream 2";
    case 0xF0: return "ECM Stream";
    case 0xF1: return "EMM Stream";
    case 0xF2: return "DSMCC Stream";
    case 0xF8: return "ITU-T Rec. H.222.1 type E";
    case 0xFF: return "Program Stream Directory";
    default: return nullptr;
  }
}

void print_totals(Output& o, uint64_t packets, uint64_t bytes) {
  out_text(o, " packets = ");
  out_unsigned(o, packets);
  out_text(o, ", total bytes = ");
  out_unsigned(o, bytes);
  out_char(o, '\n');
}

// Copies text with its terminating zero; returns its length.
int copy_name(char* out, const char* text) {
  int n = 0;
  while (text[n] != '\0') {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
  return n;
}

// Writes text and then number as "%d" (or "%02X" when hex), with the terminating zero.
int name_with_number(char* out, const char* text, int number, bool hex) {
  int n = copy_name(out, text);
  if (hex) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out[n++] = kDigits[(number >> 4) & 0xF];
    out[n++] = kDigits[number & 0xF];
  } else {
    if (number >= 10) out[n++] = static_cast<char>('0' + number / 10);
    out[n++] = static_cast<char>('0' + number % 10);
  }
  out[n] = '\0';
  return n;
}

void print_stream_line(Output& o, const StreamStats& stats, uint8_t id) {
  char name[kStreamNameSize];
  out_bytes(o, name, static_cast<size_t>(format_stream_name(id, name)));
  print_totals(o, stats.packets_by_stream[id], stats.bytes_by_stream[id]);
}

void print_substream_line(Output& o, StreamStats& stats, uint8_t s) {
  const SubstreamKind* kind = substream_kind(s);
  const uint64_t bytes = kind != nullptr ? kind_total(stats, *kind, s) : stats.bytes_by_substream[s];
  char name[kStreamNameSize];
  out_literal(o, "    ");
  out_bytes(o, name, static_cast<size_t>(format_substream_name(s, name)));
  print_totals(o, stats.packets_by_substream[s], bytes);
}

}  // namespace

void account_payload(AnalysisState& state, uint8_t stream_id, int64_t count) {
  if (count > 0) {
    print_line(state, 2, kPayloadDataLine, count);
    const auto bytes = static_cast<uint64_t>(count);
    state.stats.bytes_by_stream[stream_id] += bytes;
    if (stream_id == 0xBD && state.is_vob && state.substream_known) {
      account_substream(state.stats, state.current_substream, bytes);
    }
  }
  append_packet_code(state, stream_id);
}

int format_stream_name(uint8_t id, char* out) {
  if (const char* name = stream_summary_name(id)) return copy_name(out, name);
  if (id >= 0xC0 && id <= 0xDF) return name_with_number(out, "MPEG Audio stream ", id - 0xC0, false);
  if (id >= 0xE0 && id <= 0xEF) return name_with_number(out, "Video stream ", id - 0xE0, false);
  return name_with_number(out, "Other stream 0x", id, true);
}

int format_substream_name(uint8_t s, char* out) {
  if (const SubstreamKind* kind = substream_kind(s)) {
    return name_with_number(out, kind->label + 4, s - kind->first, false);
  }
  return name_with_number(out, "Substream 0x", s, true);
}

void print_summary(AnalysisState& state) {
  Output& o = state.out;
  StreamStats& stats = state.stats;
  out_text(o, "\n\nSummary:\n");
  out_text(o, "\nMPEG Packs = ");
  out_unsigned(o, stats.pack_count);
  out_char(o, '\n');
  if (stats.system_header_count != 0) {
    out_text(o, "System headers = ");
    out_unsigned(o, stats.system_header_count);
    out_char(o, '\n');
  }
  for (int id = 0; id < 256; ++id) {
    if (stats.packets_by_stream[id] == 0) continue;
    print_stream_line(o, stats, static_cast<uint8_t>(id));
    if (id == 0xBD && state.is_vob) {
      for (int s = 0; s < 256; ++s) {
        if (stats.packets_by_substream[s] != 0) print_substream_line(o, stats, static_cast<uint8_t>(s));
      }
    }
  }
}
