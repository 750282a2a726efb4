// psSIFT's own decoders walking a file into the DVD layer, as a program would: the observer
// of the records gives packs, packets and payload spans; the units layer's video framer gives
// the pictures; the NAV packs are read back from the file with pread.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "dvd/dvd.h"
#include "dvd/dvd_units.h"
#include "state/analysis_state.h"
#include "units/units.h"

namespace dvd_test {

// The output of decode_file: violations and NAV rows in the order the DVD layer reported them
// through its callbacks, and the summary taken after dvd_end.
struct DecodedRun {
  std::vector<DvdViolation> violations;
  std::vector<DvdNavRow> rows;
  DvdSummary summary;
};

// Context shared by the observer callbacks and the DVD and units callbacks; video holds whether
// the last packet was stream 0xE0, so walk_payload knows whether the units layer gets the payload
// too, and fd is the file read_at reads from.
struct DecoderWalk {
  DvdState* dvd = nullptr;
  UnitsState* units = nullptr;
  bool video = false;
  int fd = -1;
  DecodedRun* out = nullptr;
};

inline void walk_pack(void* c, const AnalysisState& state) {
  auto& w = *static_cast<DecoderWalk*>(c);
  const PackRecord& p = state.records.pack;
  // Before the DVD layer sees a new pack, it is told the offset up to which the framer has given
  // all its pictures, so pictures the framer still holds open are not yet expected.
  dvd_pictures_until(*w.dvd, units_pending_offset(*w.units));
  // The 27 MHz SCR is split into its 90 kHz base and its extension: an SCR of 11644201 gives 38814
  // and 1.
  dvd_pack(*w.dvd, DvdPack{p.number, p.offset, p.scr / 300, static_cast<uint32_t>(p.scr % 300),
                           p.mux_rate, state.is_mpeg2});
  units_pack(*w.units, UnitsPack{p.number, p.offset, p.scr, p.mux_rate});
}

inline void walk_packet(void* c, const AnalysisState& state) {
  auto& w = *static_cast<DecoderWalk*>(c);
  const PacketRecord& p = state.records.packet;
  DvdPacket d{p.number,         p.offset,       p.stream_id,  p.has_substream, p.substream,
              p.payload_offset, p.payload_size, p.has_pts,    p.has_dts,       p.pts,
              p.dts};
  dvd_packet(*w.dvd, d);
  // Every packet goes to the DVD layer, but only video (0xE0) goes to the units layer; the flag
  // set here also steers walk_payload for the payload spans that follow.
  w.video = p.stream_id == 0xE0;
  if (!w.video) return;
  units_packet(*w.units, units_packet_of(p, true));
}

inline void walk_payload(void* c, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& w = *static_cast<DecoderWalk*>(c);
  dvd_data(*w.dvd, data, size);
  if (w.video) units_data(*w.units, data, size);
}

inline DecodedRun decode_file(const std::string& path) {
  DecodedRun run;
  DecoderWalk w;
  w.out = &run;
  w.fd = ::open(path.c_str(), O_RDONLY);
  DvdCallbacks cb;
  cb.context = &w;
  cb.violation = [](void* c, const DvdViolation& v) {
    static_cast<DecoderWalk*>(c)->out->violations.push_back(v);
  };
  cb.nav_row = [](void* c, const DvdNavRow& r) { static_cast<DecoderWalk*>(c)->out->rows.push_back(r); };
  cb.read_at = [](void* c, uint64_t offset, uint8_t* buf, size_t n) -> size_t {
    const ssize_t got = ::pread(static_cast<DecoderWalk*>(c)->fd, buf, n, static_cast<off_t>(offset));
    // A pread error (-1) or end of file both come back as 0 bytes read.
    return got > 0 ? static_cast<size_t>(got) : 0;
  };
  // The second argument is path_is_vob's answer for the path.
  w.dvd = dvd_create(cb, path_is_vob(path.c_str()));
  UnitsCallbacks ucb;
  ucb.context = &w;
  // Unit records are not needed; only pictures and sequence ends are forwarded into the DVD layer.
  ucb.unit = [](void*, const UnitRecord&) {};
  ucb.picture = [](void* c, const UnitsPicture& p) { dvd_units_picture(*static_cast<DecoderWalk*>(c)->dvd, p); };
  ucb.sequence_end = [](void* c, const StreamKey& k, uint64_t pack, uint64_t offset) {
    dvd_units_sequence_end(*static_cast<DecoderWalk*>(c)->dvd, k, pack, offset);
  };
  w.units = units_create(ucb);

  // The observer's third slot gets a callback that does nothing; the static template is copied so
  // each call can set its own context.
  static const Observer observer = {nullptr, walk_pack, [](void*, const AnalysisState&) {},
                                    walk_packet, walk_payload};
  Observer obs = observer;
  obs.context = &w;
  auto state = std::make_unique<AnalysisState>();
  state->verbose_level = 0;
  state->observer = &obs;
  const uint32_t first = open_stream(*state, path.c_str());
  units_set_scan_path(*w.units, state->scan_path);
  walk_stream(*state, first);
  // The reader's bit position at the end of the walk, in bytes, is where the data ended.
  const uint64_t end = bit_position(state->reader) >> 3;
  close_input(state->reader);
  // The framer is finished before dvd_end so that pictures it still held reach the DVD layer
  // before its last VOBU is closed.
  units_finish(*w.units);
  dvd_end(*w.dvd, end);
  run.summary = dvd_summary(*w.dvd);
  units_destroy(w.units);
  dvd_destroy(w.dvd);
  ::close(w.fd);
  return run;
}

}  // namespace dvd_test
