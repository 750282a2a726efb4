// The navs table of pssift-probe: the DVD layer fed with the walk, with a video framer of its
// own (the units layer, for the video stream 0xE0 only) for the pictures, and the NAV packs'
// bytes read back from the stream through read_at. Its rows come as each NAV pack is judged, up to 120 s
// of the stream after it, and the last ones at the end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/pattern_scan.h"
#include "state/records.h"
#include "table/table.h"

struct ProbeNavs;

// Reads up to n bytes of the stream at offset; the bytes read.
using ProbeReadAt = size_t (*)(void* context, uint64_t offset, uint8_t* buf, size_t n);

// Null when out of memory. is_vob: the stream is read as a DVD stream.
ProbeNavs* navs_start(ProbeReadAt read_at, void* read_context, bool is_vob, ScanPath scan_path,
                      TableWriter& writer);
void navs_pack(ProbeNavs& navs, const PackRecord& pack, bool is_mpeg2);
void navs_packet(ProbeNavs& navs, const PacketRecord& packet);
void navs_data(ProbeNavs& navs, const uint8_t* data, size_t size);
// The data end at end_offset (the end of the file, or the element a fatal condition stopped
// at): the rows still waiting are written, and everything is freed.
void navs_finish(ProbeNavs* navs, uint64_t end_offset);
