// DVD LPCM: frames of 1/600 s on one grid. The grid begins where the first packet's first
// access unit pointer points; the stream's bytes before it belong to the first frame. A frame's
// size comes from the LPCM header of the packet where it begins; a header with reserved values
// gives none, and the last valid size stays in force (with none yet, the frame runs to the next
// frame a pointer claims, which is no loss). Every later pointer must land
// on the first grid frame that begins in its packet; where it does not, the frame in progress
// ends at the pointer (a loss of that frame's bytes) and the grid begins again there.
//
// The pointer counts from the last byte of the pointer field, so 1 names the byte right after
// it. That byte and the two after it are the rest of the LPCM header, not data: the first data
// byte is named by 4. A pointer below 4 names no data byte and, like 0 or a pointer past the
// packet's data, claims nothing.
#include "units/units_codec.h"
#include "units/units_state.h"

namespace {

constexpr int64_t kSubstreamHeader = 7;
constexpr int64_t kFirstDataPointer = 4;
const Ticks kFrameTicks{45000, 1};  // 27 MHz / 600

void open_frame(UnitsState& st, UnitsStream& s, int64_t at) {
  UnitsLpcm& f = s.lpcm;
  units_open(st, s, "frame");
  f.frame_end = f.size != 0 ? at + f.size : -1;
}

}  // namespace

uint32_t units_lpcm_frame_size(uint8_t format) {
  const uint32_t quantization = static_cast<uint32_t>(format >> 6);  // 16, 20, 24 bits
  const uint32_t frequency = (format >> 4) & 3u;                     // 48, 96 kHz
  const uint32_t channels = (format & 7u) + 1;
  if (quantization > 2 || frequency > 1) return 0;
  const uint32_t bits = 16 + 4 * quantization;
  const uint32_t samples = frequency == 0 ? 80 : 160;
  return samples * channels * bits / 8;
}

// At the first data byte of a packet: hdr is its 7-byte substream header.
void units_lpcm_packet(UnitsStream& s, const uint8_t* hdr, int64_t payload_size) {
  UnitsLpcm& f = s.lpcm;
  const uint32_t size = units_lpcm_frame_size(hdr[5]);
  if (size != 0) f.size = size;
  f.mark = -1;
  f.mark_cuts = false;
  const int64_t pointer = (int64_t{hdr[2]} << 8) | hdr[3];
  const int64_t data = payload_size - kSubstreamHeader;
  if (pointer < kFirstDataPointer || pointer - kFirstDataPointer >= data) return;
  const int64_t at = s.pos + pointer - kFirstDataPointer;
  f.mark = at;
  if (f.started) {
    // The first grid frame that begins in this packet: where the open frame ends, or right
    // here when the last frame ended with the packet before. A frame of unknown size (no valid
    // header yet) has no grid end: it runs to the frame the pointer claims.
    const bool open = s.open >= 0;
    if (!open || f.frame_end >= 0) f.mark_cuts = (open ? f.frame_end : s.next_start) != at;
  }
}

void units_lpcm_data(UnitsState& st, UnitsStream& s, size_t n, int64_t span_pos) {
  UnitsLpcm& f = s.lpcm;
  const int64_t end = span_pos + static_cast<int64_t>(n);
  int64_t q = span_pos;
  if (!f.started) {
    if (f.mark < q || f.mark >= end) return;
    q = f.mark;
    f.started = true;
  }
  while (q < end) {
    if (q == f.mark) {
      if (s.open >= 0) {
        const UnitsSlot& cut = st.slots[s.open];
        if (f.mark_cuts) {
          // Reported at the byte the pointer names, where the grid broke.
          const UnitsLoc at = units_loc(s, q);
          units_report_loss(st, s, at.offset, at.pack, static_cast<uint64_t>(q - cut.start));
        }
        units_close(st, s, q, true, kFrameTicks);
      }
      open_frame(st, s, q);
      units_anchor(st, s, q);
      f.mark = -1;
    } else if (s.open < 0) {
      open_frame(st, s, q);
    }
    int64_t stop = end;
    if (f.frame_end >= 0 && f.frame_end < stop) stop = f.frame_end;
    if (f.mark > q && f.mark < stop) stop = f.mark;
    q = stop;
    if (q == f.frame_end) units_close(st, s, q, true, kFrameTicks);
  }
}

void units_lpcm_finish(UnitsState& st, UnitsStream& s) {
  if (s.open >= 0) units_close(st, s, s.pos, true, kFrameTicks);
}
