// What is measured in a VOBS (a disc's VIDEO_TS.VOB, a VTS_nn_0.VOB, or the title VOBs read
// as one stream), and the rules that hold a domain's IFO tables against it.
//
// The gatherer rides on the one walk of the VOBS: it is told of every packet (with its header
// fields), the spans of every packet's payload, and the DVD layer's NAV rows (dvd.h, as the
// navs table gets them), then of the end. It keeps one record per NAV pack, the first sequence
// header of stream 0xE0 that disagrees with each possible video attribute (a fixed table, see
// VobsVideo), and the audio and subpicture streams present. Nothing is read twice and nothing
// is allocated per pack, packet or byte: the NAV records grow geometrically.
//
// From the records: the runs and cells of the VOBS (vobs_layout), each PGC's timeline, the
// time map's acceptable VOBUs, and the rules (vobs_rule_...), each taking the measurement and
// plain structs of the IFO values it needs, its rows going to a callback in the order the
// rule's rows are listed in (table entry by entry, sub-cases in letter order, rows without an
// entry last).
//
// Times are 90 kHz ticks, integers; fields holding a PTS are compared as signed 32-bit
// differences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "disc/row.h"
#include "dvd/dvd.h"
#include "state/records.h"

// ---------------------------------------------------------------------------------------------
// The measurement

// One NAV pack. The fields are those of the DSI and PCI as written, present when decoded.
struct VobsNav {
  uint64_t sector = 0;  // its VOBS offset / 2048
  uint32_t s_ptm = 0;   // vobu_s_ptm
  uint32_t e_ptm = 0;   // vobu_e_ptm
  uint32_t lbn = 0;     // DSI nv_pck_lbn
  uint16_t vob_idn = 0;
  uint8_t c_idn = 0;
  bool decoded = false;
};

// A sequence header of stream 0xE0, reduced to what the video attributes are held against.
struct VobsSequence {
  bool seen = false;
  uint64_t offset = 0;  // VOBS offset of the first byte of its start code
  uint16_t horizontal = 0;
  uint16_t vertical = 0;
  uint8_t aspect = 0;           // aspect_ratio_information
  uint8_t frame_rate_code = 0;
  bool mpeg2 = false;           // the next start code is a sequence extension
};

// The first header of each kind that any value of an attribute field could be told about:
// the first disagreeing header for a given attribute is the earliest of the kinds that
// disagree with it. Fixed size, whatever the stream.
struct VobsVideo {
  uint64_t headers = 0;  // headers read (for the tests and tables; a cut takes none back)
  VobsSequence by_mpeg[2];       // [0] MPEG-1, [1] MPEG-2
  VobsSequence by_rate[16];      // by frame_rate_code
  VobsSequence by_aspect[16];    // MPEG-2 headers, by aspect_ratio_information
  VobsSequence by_size[2][4];    // the first header whose size is not that of resolution code
                                 // r (0-3) at standard s (0 NTSC, 1 PAL)
};

// Audio codings by the code of the audio attributes' coding field.
inline constexpr uint8_t kVobsAc3 = 0;
inline constexpr uint8_t kVobsMpegAudio = 2;
inline constexpr uint8_t kVobsLpcm = 4;
inline constexpr uint8_t kVobsDts = 6;

struct VobsStreams {
  bool audio[8] = {};            // audio stream number n present
  uint8_t audio_coding[8] = {};  // the coding of its first packet (kVobsAc3 ...)
  uint64_t audio_offset[8] = {}; // the packet start code of its first packet
  bool subpicture[32] = {};
  uint64_t subpicture_offset[32] = {};
};

struct VobsMeasure {
  std::vector<VobsNav> navs;  // in VOBS order
  uint64_t sectors = 0;       // of the VOBS: ceil(bytes / 2048)
  // The first decoded NAV pack: its VOBS offset (ifo-nav-lbn's field is at + 1035).
  bool has_first_decoded = false;
  uint64_t first_decoded_offset = 0;
  VobsVideo video;
  VobsStreams streams;
};

// ---------------------------------------------------------------------------------------------
// The gatherer

// The scan of the video stream for sequence headers, across packets and spans.
struct VobsVideoScan {
  bool in_video = false;     // the current packet is of stream 0xE0
  uint64_t at = 0;           // VOBS offset of the next payload byte
  uint8_t zeros = 0;         // zero bytes just before (0, 1, 2 for two or more)
  uint64_t zero_at[2] = {};  // offsets of the last two bytes when they are zeros
  bool code_next = false;    // the next byte is a start code's code byte
  uint64_t code_first = 0;   // and its start code begins here
  uint8_t need = 0;          // bytes of a sequence header still to gather
  uint8_t got = 0;
  uint8_t bytes[4] = {};     // its size, aspect and frame rate
  bool ext_next = false;     // the next byte is a sequence extension's id, if it is one
  bool waiting = false;      // a sequence header waits for its bytes or the next start code
  bool decided = false;      // ... and the next start code has told its MPEG
  VobsSequence pending;
  uint64_t decider = 0;      // where the deciding byte lay
  // The latest header told as MPEG-2, and where its extension began (undone at a cut).
  bool last_mpeg2 = false;
  VobsSequence last;
  uint64_t last_decider = 0;
};

struct VobsGather {
  VobsMeasure measure;
  VobsVideoScan scan;
  bool ended = false;
};

// A fresh gatherer (the measure emptied; its NAV records keep their capacity).
void vobs_gather_start(VobsGather& g);
// Every packet of the walk, once its header has been read (the walk's packet call).
void vobs_packet(VobsGather& g, const PacketRecord& packet);
// The next span of the current packet's payload (the walk's payload call).
void vobs_payload(VobsGather& g, const uint8_t* data, size_t size);
// A row of the DVD layer's navs table (its nav_row callback), in VOBS order.
void vobs_nav_row(VobsGather& g, const DvdNavRow& row);
// The data end at end_offset (the end of the VOBS, or the element a fatal condition stopped
// at: what lies at or after it is taken back); the VOBS holds vobs_bytes bytes in its files.
void vobs_end(VobsGather& g, uint64_t end_offset, uint64_t vobs_bytes);

// The VOBS sector of an offset.
inline uint64_t vobs_sector(uint64_t offset) { return offset / 2048; }

// ---------------------------------------------------------------------------------------------
// Runs, cells, timelines

// A maximal sequence of consecutive decoded NAV packs with the same ids.
struct VobsRun {
  uint16_t vob_idn = 0;
  uint8_t c_idn = 0;
  size_t nav_first = 0;  // index in VobsMeasure::navs
  size_t nav_count = 0;
  uint64_t first = 0;      // its first NAV pack's sector
  uint64_t last_vobu = 0;  // its last NAV pack's sector
  uint64_t last = 0;       // the sector before the next NAV pack (the VOBS's last after the last)
};

struct VobsLayout {
  std::vector<VobsRun> runs;         // in VOBS order
  std::vector<uint32_t> by_ids;      // run indexes by (vob_idn, c_idn), then VOBS order
  uint64_t vob_count = 0;            // distinct vob_idn of the runs
};

void vobs_layout(const VobsMeasure& m, VobsLayout& out);

// The cell (vob_id, cell_id): its runs in VOBS order.
struct VobsCell {
  bool measured = false;  // the VOBS has a run with those ids
  size_t run_first = 0;   // index in VobsLayout::by_ids
  size_t run_count = 0;
  uint64_t first = 0;
  uint64_t last_vobu = 0;
  uint64_t last = 0;
  uint64_t vobus = 0;     // NAV packs of its runs
  int64_t duration = 0;   // vobu_e_ptm of its last NAV pack - vobu_s_ptm of its first
};

VobsCell vobs_cell(const VobsMeasure& m, const VobsLayout& l, uint16_t vob_id, uint8_t cell_id);
// The run of the k-th (from 0) run of a cell.
inline const VobsRun& vobs_cell_run(const VobsLayout& l, const VobsCell& c, size_t k) {
  return l.runs[l.by_ids[c.run_first + k]];
}

// The signed 32-bit difference a - b of two PTS fields.
inline int64_t vobs_ptm_diff(uint32_t a, uint32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a - b));
}

// ---------------------------------------------------------------------------------------------
// The IFO values the rules take (filled from the decoded IFO; offsets are byte positions in the
// IFO file)

enum class VobsDomain : uint8_t { menu, title };

// A BCD playback time as written.
struct VobsTime {
  uint8_t bytes[4] = {};
  uint64_t offset = 0;
};

// A time's frames and the ticks of a frame (3 600 at 25 Hz, 3 003 at 29.97 Hz); false when it
// is not valid: a digit over 9, minutes or seconds from 60, frames from the rate's, rate bits
// other than 01 and 11.
bool vobs_time_frames(const VobsTime& t, int64_t& frames, int64_t& frame_ticks);

// A cell playback entry with its cell position entry.
struct VobsPgcCell {
  uint16_t vob_id = 0;
  uint8_t cell_id = 0;
  uint8_t category[4] = {};   // byte 0: block mode bits 7-6, block type bits 5-4
  VobsTime time;              // +4
  uint32_t first_vobu = 0;    // +8
  uint32_t last_vobu = 0;     // +16
  uint32_t last = 0;          // +20
  uint64_t entry_offset = 0;  // of the cell playback entry: the fields at +8, +16, +20
};

struct VobsPgc {
  char name[40] = {};        // the PGC as rows name it: "VTS_PGCIT 1", "VTSM_PGCI_UT 1 2"
  uint64_t offset = 0;       // its first byte
  VobsTime time;             // +4
  uint16_t audio_control[8] = {};       // +0x0C + 2i
  uint32_t subpicture_control[32] = {}; // +0x1C + 4j
  std::vector<VobsPgcCell> cells;
};

struct VobsAdtEntry {
  uint16_t vob_id = 0;
  uint8_t cell_id = 0;
  uint32_t start = 0;   // +4
  uint32_t last = 0;    // +8
  uint64_t offset = 0;  // of the entry
};

struct VobsCadt {
  bool read = false;
  uint16_t vobs = 0;          // number of VOBs, at +0
  uint64_t offset = 0;        // the table's first byte
  std::vector<VobsAdtEntry> entries;
};

struct VobsAdmapEntry {
  uint32_t sector = 0;
  uint64_t offset = 0;
};

struct VobsAdmap {
  bool read = false;
  std::vector<VobsAdmapEntry> entries;
};

struct VobsTmapEntry {
  uint32_t value = 0;   // bit 31 discontinuity, bits 30-0 sector
  uint64_t offset = 0;
};

struct VobsTmap {
  uint8_t tmu = 0;
  uint64_t offset = 0;  // the map's first byte (tmu); the count at + 2
  uint16_t count = 0;   // number of entries as written
  std::vector<VobsTmapEntry> entries;
};

// A domain's attributes in its MAT (menu 0x100..., title 0x200...).
struct VobsAttributes {
  bool read = false;
  uint8_t video[2] = {};
  uint64_t video_offset = 0;
  uint16_t audio_count = 0;
  uint64_t audio_count_offset = 0;
  uint8_t audio_coding[8] = {};        // byte 0 bits 7-5 of attribute i
  uint64_t audio_offset[8] = {};       // byte 0 of attribute i
  uint16_t subpicture_count = 0;
  uint64_t subpicture_count_offset = 0;
};

// One domain of a VMG or title set, held against its VOBS.
struct VobsDomainIfo {
  int vts = 0;                      // 0 for the VMG
  VobsDomain domain = VobsDomain::title;
  const char* ifo = "";             // the decoded copy's name, upper-cased: "VTS_01_0.IFO"
  const char* prefix = "VTS";       // of the domain's tables: "VTS", "VTSM", "VMGM"
  const char* mat = "VTSI_MAT";     // "VMGI_MAT" for the VMG
  VobsCadt cadt;
  VobsAdmap admap;
  bool pgcs_read = false;
  std::vector<VobsPgc> pgcs;        // every PGC of the domain (all language units for menus)
  bool tmaps_read = false;          // VTS_TMAPT (title domain)
  std::vector<VobsTmap> tmaps;
  VobsAttributes attributes;
};

// ---------------------------------------------------------------------------------------------
// Rows

// The rows go to a DiscRowSink (disc/row.h), the sub-case letter in sub.

// The way from a VOBS offset back to its file: the name (upper-cased, folder, version and
// trailing dot left out) and the offset in it.
struct VobsPlace {
  char file[32] = {};
  uint64_t offset = 0;
};
struct VobsLocate {
  void* context = nullptr;
  bool (*locate)(void* context, uint64_t vobs_offset, VobsPlace& out) = nullptr;
};
// A locate over the source of the VOBS's walk (source_locate and the part's path).
bool vobs_locate_in_source(void* source, uint64_t vobs_offset, VobsPlace& out);
// The upper-cased file name of a path: its last component, ";1" and a trailing '.' dropped.
void vobs_file_name(const char* path, char* out, size_t cap);

// ---------------------------------------------------------------------------------------------
// The rules

// ifo-admap (a)-(c).
void vobs_rule_admap(const VobsMeasure& m, const VobsDomainIfo& d, const DiscRowSink& sink);
// ifo-cell-adt (a)-(e).
void vobs_rule_cell_adt(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                        const DiscRowSink& sink);
// ifo-cell-addr (a)-(d), PGC by PGC, cell by cell.
void vobs_rule_cell_addr(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                         const DiscRowSink& sink);
// ifo-cell-time.
void vobs_rule_cell_time(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                         const DiscRowSink& sink);
// ifo-pgc-time.
void vobs_rule_pgc_time(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                        const DiscRowSink& sink);
// ifo-tmap (b)-(d): map i against PGC i.
void vobs_rule_tmap(const VobsMeasure& m, const VobsLayout& l, const VobsDomainIfo& d,
                    const DiscRowSink& sink);
// ifo-attr (a)-(e), (f) for the streams present and their codings, (g).
void vobs_rule_attr(const VobsMeasure& m, const VobsDomainIfo& d, const VobsLocate& locate,
                    const DiscRowSink& sink);
// ifo-nav-lbn: the VOBS's first decoded NAV pack. vts and domain: of the VOBS.
void vobs_rule_nav_lbn(const VobsMeasure& m, int vts, VobsDomain domain,
                       const VobsLocate& locate, const DiscRowSink& sink);

// ---------------------------------------------------------------------------------------------
// A PGC's timeline

// One NAV pack of a PGC's timeline: its span [start, end) in PGC ticks.
struct VobsSpan {
  int64_t start = 0;
  int64_t end = 0;
  uint64_t sector = 0;
};

struct VobsTimeline {
  bool measured = false;      // every cell of the timeline is measured
  int64_t duration = 0;       // the sum of the cells' D
  std::vector<VobsSpan> spans;  // in timeline order
};

// The timeline of a PGC: its cells in playback order, the angle cells after a block's first
// left out; spans are kept when want_spans.
void vobs_timeline(const VobsMeasure& m, const VobsLayout& l, const VobsPgc& pgc,
                   bool want_spans, VobsTimeline& out);

// The acceptable VOBUs for PGC time t: the spans that hold t; none holding it, the last span
// when t is at or past its end, else the spans whose end is the highest at or before t and
// those whose start is the lowest after it (all that tie). Their indexes in the timeline's
// spans, in timeline order, into out (cleared first).
void vobs_acceptable(const VobsTimeline& tl, int64_t t, std::vector<size_t>& out);

// The second of a time map at a frame of frame_ticks: 90 090 at 29.97 Hz, else 90 000.
inline int64_t vobs_tmap_second(int64_t frame_ticks) { return frame_ticks == 3003 ? 90090 : 90000; }
// The time map's right count: max(0, floor((duration - 1) / (tmu * second))).
int64_t vobs_tmap_count(int64_t duration, uint8_t tmu, int64_t second);
