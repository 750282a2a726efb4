// The IFO tables of a DVD-Video disc: VIDEO_TS.IFO (the VMGI) and VTS_nn_0.IFO (a VTSI), or
// their BUP copies, decoded from the bytes of one file held in memory, and the rules that need
// only these tables.
//
// ifo_decode reads the MAT and every table a MAT pointer names, judging ifo-layout as it goes:
// a table whose pointer, last byte, count or positions are wrong is not read (read = false,
// its entries left empty) and gives one ifo-layout row. Everything decoded keeps where it lies:
// `at` is the byte offset in the file of an entry's first byte, and a field's offset is `at`
// plus its position (the kIfo... constants below); MAT fields lie at their positions.
//
// Rows go to a DiscRowSink (disc/row.h), each rule's rows in the order of the violations CSV within that rule.
// The decoded view is plain data: vectors per table, allocated once per IFO.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "disc/row.h"

enum class IfoKind : uint8_t { vmg, vts };
enum class IfoDomain : uint8_t { none, menu, title };

// The domain of a row (disc/row.h).
constexpr DiscDomain ifo_row_domain(IfoDomain d) {
  return d == IfoDomain::menu ? DiscDomain::kMenu
                              : (d == IfoDomain::title ? DiscDomain::kTitle : DiscDomain::kNone);
}

// ---- Values decoded in several tables ----

// A 4-byte BCD playback time: hh mm ss, then rate bits (7-6) and ff (5-0).
struct IfoTime {
  uint32_t at = 0;       // offset of its first byte
  uint32_t raw = 0;      // the 4 bytes as an integer (big-endian)
  uint8_t hh = 0, mm = 0, ss = 0, ff = 0;  // the bytes as written (ff without the rate bits)
  uint8_t rate = 0;      // the rate bits, 0-3: 1 is 25 frames a second, 3 is 30 at 29.97 Hz
  bool digits = false;   // every BCD digit 0-9, mm and ss under 60
  bool valid = false;    // digits, a rate of 1 or 3, and ff under its frames a second
  uint32_t fps = 0;      // 25 or 30 from the rate bits, 0 for rates 0 and 2
  int64_t frames = 0;    // F = ((hh*60 + mm)*60 + ss)*fps + ff, when valid
  int64_t frame_ticks = 0;  // 3600 at 25, 3003 at 29.97 (90 kHz), when valid
};

IfoTime ifo_time(const uint8_t bytes[4], uint32_t at);
// The BCD digits of a byte as a number (0x59 -> 59), and whether both digits are 0-9.
uint32_t ifo_bcd(uint8_t byte);
bool ifo_bcd_digits(uint8_t byte);

// Video attributes (2 bytes).
struct IfoVideoAttr {
  uint32_t at = 0;
  uint8_t coding = 0;      // byte 0 bits 7-6: 0 MPEG-1, 1 MPEG-2
  uint8_t standard = 0;    // bits 5-4: 0 NTSC, 1 PAL
  uint8_t aspect = 0;      // bits 3-2: 0 4:3, 3 16:9
  uint8_t display = 0;     // bits 1-0 (not checked)
  uint8_t resolution = 0;  // byte 1 bits 3-2: 0 720, 1 704, 2 352, 3 352 at half height
};

// Audio attributes (8 bytes); only the coding is decoded.
struct IfoAudioAttr {
  uint32_t at = 0;
  uint8_t coding = 0;  // byte 0 bits 7-5: 0 AC3, 2 MPEG-1, 3 MPEG-2 ext, 4 LPCM, 6 DTS
};

// One domain's attributes in a MAT: the menus' at 0x100, a VTS's titles' at 0x200.
struct IfoAttributes {
  IfoVideoAttr video;
  uint32_t audio_count = 0;     // as written (the limit: 1 for menus, 8 for titles)
  uint32_t audio_count_at = 0;
  uint32_t audio_slots = 0;     // attributes decoded: 1 for menus, 8 for titles
  IfoAudioAttr audio[8];        // attribute i at audio_count_at + 2 + 8i
  uint32_t subp_count = 0;      // as written (the limit: 1 for menus, 32 for titles)
  uint32_t subp_count_at = 0;   // attributes j (6 bytes, not decoded) at subp_count_at + 2 + 6j
};

// ---- The MAT ----

// Field positions of the MATs (VMGI_MAT and VTSI_MAT share them where both have the field).
inline constexpr uint32_t kIfoMatLastSector = 0x00C;     // VMG or VTS last sector
inline constexpr uint32_t kIfoMatIfoLastSector = 0x01C;  // VMGI or VTSI last sector
inline constexpr uint32_t kIfoMatCategory = 0x022;
inline constexpr uint32_t kIfoMatTitleSets = 0x03E;      // VMGI only
inline constexpr uint32_t kIfoMatMenuVobs = 0x0C0;       // VMGM_VOBS or VTSM_VOBS start
inline constexpr uint32_t kIfoMatTitleVobs = 0x0C4;      // VTSI only: VTSTT_VOBS start
inline constexpr uint32_t kIfoMatMenuAttributes = 0x100;
inline constexpr uint32_t kIfoMatTitleAttributes = 0x200;  // VTSI only
// The bytes of a VTSI_MAT that VTS_ATRT copies: 0x100 ... 0x315.
inline constexpr uint32_t kIfoAtrtCopyFirst = 0x100;
inline constexpr uint32_t kIfoAtrtCopySize = 534;

struct IfoMat {
  uint32_t last_sector = 0;      // 0x00C
  uint32_t ifo_last_sector = 0;  // 0x01C
  uint32_t category = 0;         // 0x022
  uint32_t title_sets = 0;       // 0x03E, VMGI only
  uint32_t menu_vobs = 0;        // 0x0C0
  uint32_t title_vobs = 0;       // 0x0C4, VTSI only
  IfoAttributes menu;            // 0x100 ...
  IfoAttributes title;           // 0x200 ..., VTSI only
  uint8_t category_bytes[4] = {};  // 0x022 ... 0x025 as written
  uint8_t attribute_bytes[kIfoAtrtCopySize] = {};  // 0x100 ... 0x315 as written
};

// ---- The tables ----

// The tables a MAT pointer names, each the unit that ifo-layout reads or not.
enum class IfoTableId : uint8_t {
  tt_srpt,
  vmgm_pgci_ut,
  ptl_mait,
  vts_atrt,
  txtdt_mg,
  vmgm_c_adt,
  vmgm_vobu_admap,
  vts_ptt_srpt,
  vts_pgcit,
  vtsm_pgci_ut,
  vts_tmapt,
  vtsm_c_adt,
  vtsm_vobu_admap,
  vts_c_adt,
  vts_vobu_admap,
};
// "TT_SRPT", "VMGM_PGCI_UT", ...
const char* ifo_table_name(IfoTableId table);

// What every table has: its MAT pointer and header.
struct IfoTable {
  IfoTableId id = IfoTableId::tt_srpt;
  uint32_t pointer = 0;     // sector, as written in the MAT
  uint32_t pointer_at = 0;  // the pointer's position in the MAT
  uint32_t at = 0;          // first byte: 2048 * pointer (or, in a PGCI_UT, the unit's PGCIT)
  uint32_t count = 0;       // +0 (2): titles, title sets, PGCs, units, maps, VOBs; 0 for VOBU_ADMAP
  uint32_t last_byte = 0;   // +4 (+0 in VOBU_ADMAP), relative to at
  bool present = false;     // pointer not 0
  bool read = false;        // present and laid out right (ifo-layout): its entries are decoded
};

// TT_SRPT title t (from 1) at +8 + 12 (t - 1).
inline constexpr uint32_t kIfoTitleAngles = 1;
inline constexpr uint32_t kIfoTitleChapters = 2;
inline constexpr uint32_t kIfoTitleVtsn = 6;
inline constexpr uint32_t kIfoTitleVtsTtn = 7;
inline constexpr uint32_t kIfoTitleStart = 8;
struct IfoTitle {
  uint32_t at = 0;
  uint32_t type = 0;      // +0 (1), not checked
  uint32_t angles = 0;    // +1 (1)
  uint32_t chapters = 0;  // +2 (2)
  uint32_t parental = 0;  // +4 (2), not checked
  uint32_t vtsn = 0;      // +6 (1)
  uint32_t vts_ttn = 0;   // +7 (1)
  uint32_t start = 0;     // +8 (4): VTS_nn_0.IFO's sector from VIDEO_TS.IFO's first
};
struct IfoTtSrpt {
  IfoTable table;
  std::vector<IfoTitle> titles;
};

// VTS_ATRT entry n: its position at +8 + 4 (n - 1); from its first byte, +4 the category and
// +8 the 534-byte copy of VTSI_MAT 0x100 ... 0x315.
inline constexpr uint32_t kIfoAtrtCategory = 4;
inline constexpr uint32_t kIfoAtrtCopy = 8;
struct IfoAtrtEntry {
  uint32_t position_at = 0;  // the search pointer's offset
  uint32_t position = 0;     // relative to the table
  uint32_t at = 0;           // the entry's first byte
  uint32_t last_byte = 0;    // +0 (4), relative to the entry, not checked
  uint32_t category = 0;     // +4 (4)
  uint8_t copy[kIfoAtrtCopySize] = {};
};
struct IfoAtrt {
  IfoTable table;
  std::vector<IfoAtrtEntry> entries;
};

// VTS_PTT_SRPT: title t's chapter list, its position at +8 + 4 (t - 1); chapter k at
// at + 4 (k - 1): +0 (2) PGC number, +2 (2) program number.
inline constexpr uint32_t kIfoChapterPgc = 0;
inline constexpr uint32_t kIfoChapterProgram = 2;
struct IfoChapter {
  uint32_t at = 0;
  uint32_t pgc = 0;
  uint32_t program = 0;
};
struct IfoChapterList {
  uint32_t position_at = 0;
  uint32_t position = 0;
  uint32_t at = 0;
  std::vector<IfoChapter> chapters;
};
struct IfoPttSrpt {
  IfoTable table;
  std::vector<IfoChapterList> titles;
};

// Cell playback entry (24 bytes) and cell position entry (4 bytes) of a PGC's cell.
inline constexpr uint32_t kIfoCellCategory = 0;
inline constexpr uint32_t kIfoCellTime = 4;
inline constexpr uint32_t kIfoCellFirst = 8;
inline constexpr uint32_t kIfoCellIlvuEnd = 12;
inline constexpr uint32_t kIfoCellLastVobu = 16;
inline constexpr uint32_t kIfoCellLast = 20;
struct IfoCell {
  uint32_t at = 0;           // the cell playback entry
  uint32_t category = 0;     // +0 (4): byte 0 block mode 7-6, block type 5-4, ...
  IfoTime time;              // +4
  uint32_t first = 0;        // +8: first VOBU start sector
  uint32_t ilvu_end = 0;     // +12: first ILVU end sector (not checked)
  uint32_t last_vobu = 0;    // +16: last VOBU start sector
  uint32_t last = 0;         // +20: last sector
  uint32_t position_at = 0;  // the cell position entry
  uint32_t vob_id = 0;       // +0 (2)
  uint32_t cell_id = 0;      // +3 (1)
};
// Block mode (bits 7-6 of the category's first byte) and block type (bits 5-4).
inline uint32_t ifo_cell_block_mode(const IfoCell& c) { return (c.category >> 30) & 3; }
inline uint32_t ifo_cell_block_type(const IfoCell& c) { return (c.category >> 28) & 3; }

// PGC fields, from its first byte.
inline constexpr uint32_t kIfoPgcPrograms = 2;
inline constexpr uint32_t kIfoPgcCells = 3;
inline constexpr uint32_t kIfoPgcTime = 4;
inline constexpr uint32_t kIfoPgcAudio = 0x0C;       // control i at +0x0C + 2i (2)
inline constexpr uint32_t kIfoPgcSubpicture = 0x1C;  // control j at +0x1C + 4j (4)
inline constexpr uint32_t kIfoPgcMapPosition = 0xE6;
inline constexpr uint32_t kIfoPgcPlaybackPosition = 0xE8;
inline constexpr uint32_t kIfoPgcCellPosition = 0xEA;
inline constexpr uint32_t kIfoPgcSize = 0xEC;  // 236 bytes
struct IfoPgc {
  uint32_t search_at = 0;   // its search pointer in the PGCIT: +0 (1) entry id, +4 (4) position
  uint32_t entry_id = 0;
  uint32_t position = 0;    // relative to the PGCIT
  uint32_t at = 0;          // the PGC's first byte
  uint32_t programs = 0;    // +2 (1)
  uint32_t cells = 0;       // +3 (1)
  IfoTime time;             // +4
  uint16_t audio[8] = {};   // +0x0C + 2i: bit 15 available, bits 12-8 the stream number
  uint32_t subpicture[32] = {};  // +0x1C + 4j: bit 31 available
  uint32_t map_position = 0;       // +0xE6, from the PGC's first byte
  uint32_t playback_position = 0;  // +0xE8
  uint32_t cell_position = 0;      // +0xEA
  std::vector<uint8_t> program_map;  // program p's first cell, at at + map_position + p - 1
  std::vector<IfoCell> cell;          // cell c (from 1) is cell[c - 1]
};
inline bool ifo_audio_available(uint16_t control) { return (control & 0x8000) != 0; }
inline uint32_t ifo_audio_stream(uint16_t control) { return (control >> 8) & 0x1F; }
inline bool ifo_subpicture_available(uint32_t control) { return (control & 0x80000000u) != 0; }

struct IfoPgcit {
  IfoTable table;
  std::vector<IfoPgc> pgcs;
};

// PGCI_UT language unit u: its search entry at +8 + 8 (u - 1).
struct IfoLanguageUnit {
  uint32_t at = 0;        // the search entry
  uint32_t language = 0;  // +0 (2)
  uint32_t menus = 0;     // +3 (1), not checked
  uint32_t position = 0;  // +4 (4): the unit's PGCIT, relative to the PGCI_UT
  IfoPgcit pgcit;         // table.at: the PGCIT's first byte; table.pointer_at: this entry's +4
};
struct IfoPgciUt {
  IfoTable table;
  std::vector<IfoLanguageUnit> units;
};

// VTS_TMAPT map i: its position at +8 + 4 (i - 1); +0 (1) tmu, +2 (2) entries, entry j (from 1)
// at +4 + 4 (j - 1): bit 31 discontinuity, bits 30-0 a sector.
inline constexpr uint32_t kIfoMapTmu = 0;
inline constexpr uint32_t kIfoMapEntries = 2;
struct IfoTimeMap {
  uint32_t position_at = 0;
  uint32_t position = 0;
  uint32_t at = 0;
  uint32_t tmu = 0;
  std::vector<uint32_t> entry;  // as written; entry j is entry[j - 1], at at + 4j
};
inline uint32_t ifo_map_sector(uint32_t entry) { return entry & 0x7FFFFFFF; }
struct IfoTmapt {
  IfoTable table;
  std::vector<IfoTimeMap> maps;
};

// C_ADT entry i (from 1) at +8 + 12 (i - 1).
inline constexpr uint32_t kIfoAdtVobId = 0;
inline constexpr uint32_t kIfoAdtCellId = 2;
inline constexpr uint32_t kIfoAdtFirst = 4;
inline constexpr uint32_t kIfoAdtLast = 8;
struct IfoAdtEntry {
  uint32_t at = 0;
  uint32_t vob_id = 0;
  uint32_t cell_id = 0;
  uint32_t first = 0;
  uint32_t last = 0;
};
struct IfoCadt {
  IfoTable table;  // count: the number of VOBs
  std::vector<IfoAdtEntry> entries;
};

// VOBU_ADMAP entry i (from 1) at +4 + 4 (i - 1).
struct IfoAdmap {
  IfoTable table;
  std::vector<uint32_t> sector;
};

// ---- One IFO ----

struct Ifo {
  IfoKind kind = IfoKind::vmg;
  int vts = 0;              // 0 for the VMG
  char file[16] = {};       // the copy decoded, upper-cased: "VIDEO_TS.IFO", "VTS_01_0.BUP"
  uint64_t size = 0;        // its bytes
  IfoMat mat;
  // VMGI: TT_SRPT, VTS_ATRT, the menu tables (VMGM_...), PTL_MAIT and TXTDT_MG (pointer only).
  IfoTtSrpt tt_srpt;
  IfoAtrt atrt;
  IfoTable ptl_mait;
  IfoTable txtdt_mg;
  // Both: the menu domain's tables (VMGM_ or VTSM_).
  IfoPgciUt menu_pgci_ut;
  IfoCadt menu_c_adt;
  IfoAdmap menu_admap;
  // VTSI: the title domain's tables.
  IfoPttSrpt ptt_srpt;
  IfoPgcit pgcit;
  IfoTmapt tmapt;
  IfoCadt title_c_adt;
  IfoAdmap title_admap;
};

// "VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_nn_0.IFO", "VTS_nn_0.BUP" (vts 0 for the VMG).
void ifo_file_name(int vts, bool bup, char out[16]);

// ---- The copy decoded: ifo-id ----

enum class IfoCopy : uint8_t { none, ifo, bup };

// A copy with at least 2048 bytes whose first 12 are "DVDVIDEO-VMG" or "DVDVIDEO-VTS".
bool ifo_id_right(std::span<const uint8_t> bytes, IfoKind kind);
// The copy decoded: the IFO when its identifier is right, else the BUP when its is, else none.
// A null pointer is a file that is absent. ifo-id rows: the IFO when present and wrong; the BUP
// when there is no IFO and it is present and wrong (offset 0, the size as the amount).
IfoCopy ifo_judge_id(int vts, const std::span<const uint8_t>* ifo,
                     const std::span<const uint8_t>* bup, const DiscRowSink& sink);

// ---- Decoding and ifo-layout ----

// Decodes a copy (ifo_id_right holds) of VIDEO_TS (vts 0) or VTS_vts_0, named file. The
// ifo-layout rows come in offset order (the size's first: it has no offset); every table that
// is read is decoded, the others keep their pointer and read = false.
void ifo_decode(std::span<const uint8_t> bytes, int vts, const char* file, Ifo& out,
                const DiscRowSink& sink);

// ---- The rules that need only the IFOs ----

// ifo-title, over TT_SRPT: n_sets is N as the disc takes it; sets[n - 1] the decoded VTSI of
// set n, null when none (a set of which nothing is known judges no (c), (d) or (f)). Rows of
// (a)-(e) entry by entry, then (f) set by set, title by title.
void ifo_judge_title(const Ifo& vmg, uint32_t n_sets, const Ifo* const* sets, const DiscRowSink& sink);
// ifo-ptt: every chapter against the VTS_PGCIT.
void ifo_judge_ptt(const Ifo& vts, const DiscRowSink& sink);
// ifo-atrt: (a) the count against N, (b) each entry n (n <= N) against set n's VTSI_MAT.
void ifo_judge_atrt(const Ifo& vmg, uint32_t n_sets, const Ifo* const* sets,
                    const DiscRowSink& sink);
// ifo-program-map and ifo-time-bcd over every PGC of the IFO: the menu domain's (language unit
// by language unit) then, in a VTSI, the title domain's.
void ifo_judge_program_map(const Ifo& ifo, const DiscRowSink& sink);
void ifo_judge_time_bcd(const Ifo& ifo, const DiscRowSink& sink);

// ifo-tmap (a), and (b) for each map i whose PGC i has all its cells measured
// (measured[i - 1]; an empty span judges no (b)) and a valid time. The two parts alone, for a
// caller that judges (c) and (d) map by map: ifo_judge_tmap_count gives (a);
// ifo_judge_tmap_zero gives map i's (b) row and returns true when its tmu is 0 (then (c) and
// (d) are not judged for it).
void ifo_judge_tmap(const Ifo& vts, std::span<const bool> measured, const DiscRowSink& sink);
void ifo_judge_tmap_count(const Ifo& vts, const DiscRowSink& sink);          // (a) alone
bool ifo_judge_tmap_zero(const Ifo& vts, uint32_t map, const DiscRowSink& sink);  // (b) of map i

// The streams a domain's VOBS holds, for ifo-attr (f): coding[n] of audio stream n.
enum class IfoStreamCoding : uint8_t { absent, ac3, dts, lpcm, mpeg };
struct IfoAudioPresent {
  IfoStreamCoding coding[8] = {};
};
// ifo-attr (f) over the domain's PGCs, control by control: i >= the count, a stream number over
// 7, and, when present is not null (the VOBS was read and the domain's start is not 0), a stream
// not present or present with another coding. Then (h) on its own, as the CSV orders them
// ((g) between them is the VOBS's).
void ifo_judge_attr_audio(const Ifo& ifo, IfoDomain domain, const IfoAudioPresent* present,
                          const DiscRowSink& sink);
void ifo_judge_attr_subpicture(const Ifo& ifo, IfoDomain domain, const DiscRowSink& sink);

// ---- Helpers for the rules that need the VOBS ----

// The PGC entry's name: "VTS_PGCIT p", "VTSM_PGCI_UT u p", "VMGM_PGCI_UT u p" (unit 0 for the
// VTS_PGCIT), then suffix when not null (" cell 2"); returns the length written (< cap).
size_t ifo_pgc_entry(const Ifo& ifo, IfoDomain domain, uint32_t unit, uint32_t pgc,
                     const char* suffix, char* out, size_t cap);
// The domain's video attributes (VMGM or VTSM: the menu's, VTSTT: the title's).
const IfoAttributes& ifo_domain_attributes(const Ifo& ifo, IfoDomain domain);
// The time map's second in 90 kHz ticks for a PGC's playback time: 90 000 at 25 Hz, 90 090 at
// 29.97 Hz; 0 for a time that is not valid.
int64_t ifo_time_second(const IfoTime& time);
