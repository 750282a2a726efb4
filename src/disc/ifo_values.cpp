// Values met in several tables (BCD times, names of files, tables and PGC entries), the
// identifier of a copy and the choice of the copy decoded (ifo-id).
#include <cstring>

#include "disc/ifo_read.h"

namespace {

// ifo_table_name indexes this array by the IfoTableId value, so its order must follow that enum's
// order.
constexpr const char* kTableNames[] = {
    "TT_SRPT",     "VMGM_PGCI_UT", "PTL_MAIT",     "VTS_ATRT",        "TXTDT_MG",
    "VMGM_C_ADT",  "VMGM_VOBU_ADMAP", "VTS_PTT_SRPT", "VTS_PGCIT",   "VTSM_PGCI_UT",
    "VTS_TMAPT",   "VTSM_C_ADT",   "VTSM_VOBU_ADMAP", "VTS_C_ADT",    "VTS_VOBU_ADMAP",
};

constexpr char kVmgId[] = "DVDVIDEO-VMG";
constexpr char kVtsId[] = "DVDVIDEO-VTS";
// Only the first 12 bytes of the file are compared.
constexpr size_t kIdSize = 12;
// A file shorter than one sector is never accepted, whatever its first bytes are.
constexpr size_t kSectorSize = 2048;

// Reports a copy whose identifier is wrong, at offset 0, with the file's size as the amount. The
// file name is built into a local buffer, which fits the sink's rule that texts live for the call
// only.
void id_row(const DiscRowSink& sink, int vts, bool bup, uint64_t size) {
  if (sink.row == nullptr) return;
  char file[16];
  ifo_file_name(vts, bup, file);
  DiscRow row;
  row.rule = CheckRule::ifo_id;
  row.vts = vts;
  row.file = file;
  row.has_offset = true;
  row.offset = 0;
  row.amount = static_cast<int64_t>(size);
  sink.row(sink.context, row);
}

}  // namespace

// 0x59 gives 59. Nibbles above 9 are not rejected here; ifo_bcd_digits checks them.
uint32_t ifo_bcd(uint8_t byte) { return (byte >> 4) * 10u + (byte & 0x0Fu); }

bool ifo_bcd_digits(uint8_t byte) { return (byte >> 4) <= 9 && (byte & 0x0F) <= 9; }

// The last byte holds the frame count in its low 6 bits and the rate in its top 2. For example,
// the bytes 01 02 03 45 give rate 1, so 25 fps, and ff 5. That makes 3723 seconds, 93080 frames
// and 3600 ticks a frame.
IfoTime ifo_time(const uint8_t bytes[4], uint32_t at) {
  IfoTime t;
  t.at = at;
  t.raw = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
          (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
  t.hh = bytes[0];
  t.mm = bytes[1];
  t.ss = bytes[2];
  t.ff = static_cast<uint8_t>(bytes[3] & 0x3F);
  t.rate = static_cast<uint8_t>(bytes[3] >> 6);
  t.digits = ifo_bcd_digits(t.hh) && ifo_bcd_digits(t.mm) && ifo_bcd_digits(t.ss) &&
             ifo_bcd_digits(t.ff) && ifo_bcd(t.mm) < 60 && ifo_bcd(t.ss) < 60;
  t.fps = t.rate == 1 ? 25u : t.rate == 3 ? 30u : 0u;
  t.valid = t.digits && t.fps != 0 && ifo_bcd(t.ff) < t.fps;
  if (t.valid) {
    const int64_t seconds = (static_cast<int64_t>(ifo_bcd(t.hh)) * 60 + ifo_bcd(t.mm)) * 60 +
                            ifo_bcd(t.ss);
    t.frames = seconds * t.fps + ifo_bcd(t.ff);
    t.frame_ticks = t.fps == 25 ? 3600 : 3003;
  }
  return t;
}

// Ticks in one second of this time's rate: 25 × 3600 or 30 × 3003. An invalid time gives 0.
int64_t ifo_time_second(const IfoTime& time) {
  if (!time.valid) return 0;
  return time.fps == 25 ? 90000 : 90090;
}

const char* ifo_table_name(IfoTableId table) { return kTableNames[static_cast<size_t>(table)]; }

void ifo_file_name(int vts, bool bup, char out[16]) {
  const char* ext = bup ? "BUP" : "IFO";
  if (vts == 0) {
    std::snprintf(out, 16, "VIDEO_TS.%s", ext);
  } else {
    // Taking vts % 100 keeps the number to two digits, so the name fits the 16-byte buffer.
    std::snprintf(out, 16, "VTS_%02d_0.%s", vts % 100, ext);
  }
}

bool ifo_id_right(std::span<const uint8_t> bytes, IfoKind kind) {
  if (bytes.size() < kSectorSize) return false;
  return std::memcmp(bytes.data(), kind == IfoKind::vmg ? kVmgId : kVtsId, kIdSize) == 0;
}

// The IFO is preferred when its identifier is right. Otherwise it is reported and the BUP is
// tried. The BUP is reported only when no IFO was given, so a bad pair gives one row. Returns none
// when neither copy is right.
IfoCopy ifo_judge_id(int vts, const std::span<const uint8_t>* ifo,
                     const std::span<const uint8_t>* bup, const DiscRowSink& sink) {
  const IfoKind kind = vts == 0 ? IfoKind::vmg : IfoKind::vts;
  if (ifo != nullptr) {
    if (ifo_id_right(*ifo, kind)) return IfoCopy::ifo;
    id_row(sink, vts, false, ifo->size());
  }
  if (bup == nullptr) return IfoCopy::none;
  if (ifo_id_right(*bup, kind)) return IfoCopy::bup;
  if (ifo == nullptr) id_row(sink, vts, true, bup->size());
  return IfoCopy::none;
}

size_t ifo_pgc_entry(const Ifo& ifo, IfoDomain domain, uint32_t unit, uint32_t pgc,
                     const char* suffix, char* out, size_t cap) {
  const char* s = suffix != nullptr ? suffix : "";
  int n = 0;
  if (domain == IfoDomain::title) {
    n = std::snprintf(out, cap, "VTS_PGCIT %u%s", pgc, s);
  } else {
    n = std::snprintf(out, cap, "%s %u %u%s",
                      ifo.kind == IfoKind::vmg ? "VMGM_PGCI_UT" : "VTSM_PGCI_UT", unit, pgc, s);
  }
  // On truncation this returns cap - 1, the length actually written, so cap must be at least 1.
  if (n < 0) return 0;
  return static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

const IfoAttributes& ifo_domain_attributes(const Ifo& ifo, IfoDomain domain) {
  return domain == IfoDomain::title ? ifo.mat.title : ifo.mat.menu;
}

// The entry is copied into the fault's 48-byte field and cut short if it is longer. It always
// returns false, so decoders can return it directly.
bool ifo_fault(IfoLayout& run, uint64_t offset, const char* entry, int64_t amount) {
  IfoFault f;
  f.has_offset = true;
  f.offset = offset;
  std::snprintf(f.entry, sizeof f.entry, "%s", entry);
  f.amount = amount;
  run.faults.push_back(f);
  return false;
}
