// The navs table: the walk handed to the DVD layer, the pictures from a video framer of its own.
#include "probe/navs.h"

#include <new>

#include "dvd/dvd.h"
#include "dvd/dvd_units.h"
#include "probe/tables.h"
#include "units/units.h"

// The context handed to both the DVD layer's and the framer's callbacks. It is made by navs_start
// and freed only by navs_finish.
struct ProbeNavs {
  DvdState* dvd = nullptr;
  UnitsState* video = nullptr;  // the framer of stream 0xE0
  bool video_packet = false;    // the current packet's payload goes to the framer
  ProbeReadAt read_at = nullptr;  // the stream, for the NAV packs' bytes
  void* read_context = nullptr;
  TableWriter* writer = nullptr;
};

namespace {

// The framer's unit records are not needed; only pictures and sequence ends are passed on to the
// DVD layer.
void on_unit(void*, const UnitRecord&) {}

void on_picture(void* context, const UnitsPicture& picture) {
  dvd_units_picture(*static_cast<ProbeNavs*>(context)->dvd, picture);
}

void on_sequence_end(void* context, const StreamKey& key, uint64_t pack, uint64_t offset) {
  dvd_units_sequence_end(*static_cast<ProbeNavs*>(context)->dvd, key, pack, offset);
}

void on_row(void* context, const DvdNavRow& row) {
  write_nav_row(*static_cast<ProbeNavs*>(context)->writer, row);
}

// Hands the DVD layer's reads of NAV pack bytes to the stream reader given at start.
size_t read_at(void* context, uint64_t offset, uint8_t* buf, size_t n) {
  const auto& navs = *static_cast<ProbeNavs*>(context);
  return navs.read_at(navs.read_context, offset, buf, n);
}

}  // namespace

ProbeNavs* navs_start(ProbeReadAt read_at_stream, void* read_context, bool is_vob,
                      ScanPath scan_path, TableWriter& writer) {
  // Returns null rather than throwing when memory runs out.
  auto* navs = new (std::nothrow) ProbeNavs();
  if (navs == nullptr) return nullptr;
  navs->writer = &writer;
  navs->read_at = read_at_stream;
  navs->read_context = read_context;
  DvdCallbacks callbacks;
  callbacks.context = navs;
  callbacks.nav_row = on_row;
  callbacks.read_at = read_at;
  navs->dvd = dvd_create(callbacks, is_vob);
  UnitsCallbacks unit_callbacks;
  unit_callbacks.context = navs;
  unit_callbacks.unit = on_unit;
  unit_callbacks.picture = on_picture;
  unit_callbacks.sequence_end = on_sequence_end;
  navs->video = units_create(unit_callbacks);
  // If either part could not be made, navs_finish with end 0 frees whatever was made.
  if (navs->dvd == nullptr || navs->video == nullptr) {
    navs_finish(navs, 0);
    return nullptr;
  }
  units_set_scan_path(*navs->video, scan_path);
  return navs;
}

void navs_pack(ProbeNavs& navs, const PackRecord& pack, bool is_mpeg2) {
  units_pack(*navs.video, UnitsPack{pack.number, pack.offset, pack.scr, pack.mux_rate});
  // The pictures of units still open in the framer have not been told yet.
  dvd_pictures_until(*navs.dvd, units_pending_offset(*navs.video));
  // The SCR is split into a base and an extension: 600301 gives base 2001 and extension 1.
  dvd_pack(*navs.dvd, DvdPack{pack.number, pack.offset, pack.scr / 300,
                              static_cast<uint32_t>(pack.scr % 300), pack.mux_rate, is_mpeg2});
}

void navs_packet(ProbeNavs& navs, const PacketRecord& p) {
  dvd_packet(*navs.dvd, DvdPacket{p.number, p.offset, p.stream_id, p.has_substream, p.substream,
                                  p.payload_offset, p.payload_size, p.has_pts, p.has_dts, p.pts,
                                  p.dts});
  // Remembered for navs_data, so only this packet's video payload reaches the framer.
  navs.video_packet = p.stream_id == 0xE0;
  if (!navs.video_packet) return;
  units_packet(*navs.video, units_packet_of(p, true));
}

void navs_data(ProbeNavs& navs, const uint8_t* data, size_t size) {
  dvd_data(*navs.dvd, data, size);
  if (navs.video_packet) units_data(*navs.video, data, size);
}

void navs_finish(ProbeNavs* navs, uint64_t end_offset) {
  if (navs == nullptr) return;
  // After the cut, the framer is finished so its last pictures reach the DVD layer before dvd_end
  // writes the remaining rows.
  if (navs->dvd != nullptr) dvd_cut(*navs->dvd, end_offset);
  if (navs->video != nullptr) units_finish(*navs->video);  // its last pictures
  if (navs->dvd != nullptr) dvd_end(*navs->dvd, end_offset);
  dvd_destroy(navs->dvd);
  units_destroy(navs->video);
  delete navs;
}
