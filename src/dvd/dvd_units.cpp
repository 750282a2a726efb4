// Pictures from the units layer's video framer, handed to the DVD layer.
#include "dvd/dvd_units.h"

void dvd_units_picture(DvdState& st, const UnitsPicture& p) {
  if (p.key.stream_id != 0xE0) return;
  DvdPicture d;
  d.pack = p.pack;
  d.offset = p.offset;
  d.temporal_reference = p.temporal_reference;
  d.coding_type = p.coding_type;
  d.gop_start = p.has_sequence_header || p.has_gop_header;
  d.has_gop_header = p.has_gop_header;
  d.unit_pack = p.unit_pack;
  d.unit_offset = p.unit_offset;
  d.frame_rate_code = p.frame_rate_code;
  d.field_picture = p.field_picture;
  // 27 MHz to 90 kHz: the same fraction over 300 times the denominator. Picture durations
  // have small numerators and denominators.
  d.has_duration = p.has_duration && p.duration.num > 0 && p.duration.num < (UnitsInt128{1} << 62);
  if (d.has_duration) {
    d.duration_num = static_cast<int64_t>(p.duration.num);
    d.duration_den = p.duration.den * 300;
  }
  d.has_pts = p.has_pts;
  d.pts = p.pts;
  dvd_picture(st, d);
  dvd_picture_end(st, p.end_pack, p.end_offset);
}

void dvd_units_sequence_end(DvdState& st, const StreamKey& key, uint64_t pack, uint64_t offset) {
  if (key.stream_id == 0xE0) dvd_sequence_end(st, pack, offset);
}
