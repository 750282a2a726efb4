// An IFO as a whole: its size, the MAT, the table pointers and the tables they name, with the
// ifo-layout rows in offset order at the end.
#include <algorithm>
#include <cstring>

#include "disc/ifo_read.h"

namespace {

// Decodes one VMGI or VTSI file into an Ifo and reports its layout faults as ifo-layout rows.
// ifo_decode checks the file size against whole sectors and against the MAT's own last-sector
// field, reads the MAT fields and stream attributes, then walks the kind's pointer list in order.
// For each pointer, open_table judges the pointer, reads the named table's header and hands off to
// read_table, which calls the table's reader. Faults are kept in the IfoLayout that every step
// shares and are sorted only after all tables are read. The VMGM and VTSM ids fill the same menu
// members of Ifo, and one file has only one kind.
constexpr uint64_t kSectorSize = 2048;
// Largest view length whose every byte offset fits a uint32_t.
constexpr uint64_t kLargest = 0xFFFFFFFF;

// MAT fields of a VMGI, read from offset 0 of the file: byte offset, width in bytes, name, and the
// IfoMat member filled.
constexpr IfoField<IfoMat> kVmgiMat[] = {
    {0x00C, 4, "VMG last sector", &IfoMat::last_sector},
    {0x01C, 4, "VMGI last sector", &IfoMat::ifo_last_sector},
    {0x022, 4, "VMG category", &IfoMat::category},
    {0x03E, 2, "number of title sets", &IfoMat::title_sets},
    {0x0C0, 4, "VMGM_VOBS start sector", &IfoMat::menu_vobs},
};

// Shares the VMGI's offsets up to 0x0C0 but has no title-set count, and adds the title VOBS start
// at 0x0C4, where the VMGI keeps its TT_SRPT pointer.
constexpr IfoField<IfoMat> kVtsiMat[] = {
    {0x00C, 4, "VTS last sector", &IfoMat::last_sector},
    {0x01C, 4, "VTSI last sector", &IfoMat::ifo_last_sector},
    {0x022, 4, "VTS category", &IfoMat::category},
    {0x0C0, 4, "VTSM_VOBS start sector", &IfoMat::menu_vobs},
    {0x0C4, 4, "VTSTT_VOBS start sector", &IfoMat::title_vobs},
};

// When a table must be there: always, when the MAT gives a menu VOBS start, or never.
enum class Need : uint8_t { required, with_menu, optional };

// One 4-byte sector pointer in the MAT: its offset, the table it names, and when a zero there is a
// fault.
struct Pointer {
  uint16_t pos;
  IfoTableId table;
  Need need;
};

// Walked in array order by ifo_decode; the later stable sort keeps this order among faults at the
// same offset.
constexpr Pointer kVmgiPointers[] = {
    {0x0C4, IfoTableId::tt_srpt, Need::required},
    {0x0C8, IfoTableId::vmgm_pgci_ut, Need::with_menu},
    {0x0CC, IfoTableId::ptl_mait, Need::optional},
    {0x0D0, IfoTableId::vts_atrt, Need::required},
    {0x0D4, IfoTableId::txtdt_mg, Need::optional},
    {0x0D8, IfoTableId::vmgm_c_adt, Need::with_menu},
    {0x0DC, IfoTableId::vmgm_vobu_admap, Need::with_menu},
};

// Starts at 0x0C8 because 0x0C4 holds the title VOBS start in kVtsiMat.
constexpr Pointer kVtsiPointers[] = {
    {0x0C8, IfoTableId::vts_ptt_srpt, Need::required},
    {0x0CC, IfoTableId::vts_pgcit, Need::required},
    {0x0D0, IfoTableId::vtsm_pgci_ut, Need::with_menu},
    {0x0D4, IfoTableId::vts_tmapt, Need::optional},
    {0x0D8, IfoTableId::vtsm_c_adt, Need::with_menu},
    {0x0DC, IfoTableId::vtsm_vobu_admap, Need::with_menu},
    {0x0E0, IfoTableId::vts_c_adt, Need::required},
    {0x0E4, IfoTableId::vts_vobu_admap, Need::required},
};

// Video (2 bytes), audio count (2) and attributes (8 each), subpicture count (2) at +0x54.
void read_attributes(IfoBytes b, uint32_t at, uint32_t slots, IfoAttributes& a) {
  // The video byte splits into bit fields from high to low: coding (bits 7-6), standard (5-4),
  // aspect (3-2) and display (1-0). For example, 0x5A gives 1, 1, 2 and 2.
  a.video.at = at;
  const uint32_t v0 = ifo_be(b, at, 1);
  a.video.coding = static_cast<uint8_t>(v0 >> 6);
  a.video.standard = static_cast<uint8_t>((v0 >> 4) & 3);
  a.video.aspect = static_cast<uint8_t>((v0 >> 2) & 3);
  a.video.display = static_cast<uint8_t>(v0 & 3);
  // Resolution sits in bits 3-2 of the second video byte.
  a.video.resolution = static_cast<uint8_t>((ifo_be(b, at + 1, 1) >> 2) & 3);
  a.audio_count_at = at + 2;
  a.audio_count = ifo_be(b, at + 2, 2);
  a.audio_slots = slots;
  // Each audio slot is 8 bytes from +4, so slot 7 starts at +60. Only the coding, the top three
  // bits of the slot's first byte, is kept. All slots are read whatever audio_count says;
  // audio_count is judged later by check_stream_count.
  for (uint32_t i = 0; i < slots; ++i) {
    a.audio[i].at = at + 4 + 8 * i;
    a.audio[i].coding = static_cast<uint8_t>(ifo_be(b, a.audio[i].at, 1) >> 5);
  }
  a.subp_count_at = at + 0x54;
  a.subp_count = ifo_be(b, at + 0x54, 2);
}

// A count of streams over its limit.
void check_stream_count(IfoLayout& run, uint32_t at, uint32_t count, uint32_t limit) {
  // The fault sits at the count's own offset with the count as its amount; for example, a menu
  // audio count of 2 against the limit 1 records 2.
  if (count > limit) ifo_fault(run, at, ifo_mat_name(run.kind), count);
}

// Maps a table id to the IfoTable member of the Ifo that holds it. A VMGM id and its VTSM
// counterpart share one member.
IfoTable* table_of(Ifo& ifo, IfoTableId id) {
  switch (id) {
    case IfoTableId::tt_srpt: return &ifo.tt_srpt.table;
    case IfoTableId::vmgm_pgci_ut: return &ifo.menu_pgci_ut.table;
    case IfoTableId::ptl_mait: return &ifo.ptl_mait;
    case IfoTableId::vts_atrt: return &ifo.atrt.table;
    case IfoTableId::txtdt_mg: return &ifo.txtdt_mg;
    case IfoTableId::vmgm_c_adt: return &ifo.menu_c_adt.table;
    case IfoTableId::vmgm_vobu_admap: return &ifo.menu_admap.table;
    case IfoTableId::vts_ptt_srpt: return &ifo.ptt_srpt.table;
    case IfoTableId::vts_pgcit: return &ifo.pgcit.table;
    case IfoTableId::vtsm_pgci_ut: return &ifo.menu_pgci_ut.table;
    case IfoTableId::vts_tmapt: return &ifo.tmapt.table;
    case IfoTableId::vtsm_c_adt: return &ifo.menu_c_adt.table;
    case IfoTableId::vtsm_vobu_admap: return &ifo.menu_admap.table;
    case IfoTableId::vts_c_adt: return &ifo.title_c_adt.table;
    case IfoTableId::vts_vobu_admap: return &ifo.title_admap.table;
  }
  // Reached only for a value outside the listed ids.
  return &ifo.ptl_mait;
}

// Reads the table; on a fault its entries are dropped.
bool read_table(IfoLayout& run, Ifo& ifo, IfoTableId id) {
  // Each case returns the reader's result. A reader can fill entries before it faults, so on
  // failure they are cleared and the table holds nothing half read.
  switch (id) {
    case IfoTableId::tt_srpt:
      if (ifo_read_tt_srpt(run, ifo.tt_srpt)) return true;
      ifo.tt_srpt.titles.clear();
      return false;
    case IfoTableId::vts_atrt:
      if (ifo_read_atrt(run, ifo.atrt)) return true;
      ifo.atrt.entries.clear();
      return false;
    case IfoTableId::vmgm_pgci_ut:
    case IfoTableId::vtsm_pgci_ut:
      if (ifo_read_pgci_ut(run, ifo.menu_pgci_ut)) return true;
      ifo.menu_pgci_ut.units.clear();
      return false;
    case IfoTableId::vmgm_c_adt:
    case IfoTableId::vtsm_c_adt:
      if (ifo_read_c_adt(run, ifo.menu_c_adt)) return true;
      ifo.menu_c_adt.entries.clear();
      return false;
    case IfoTableId::vts_c_adt:
      if (ifo_read_c_adt(run, ifo.title_c_adt)) return true;
      ifo.title_c_adt.entries.clear();
      return false;
    case IfoTableId::vmgm_vobu_admap:
    case IfoTableId::vtsm_vobu_admap:
      if (ifo_read_admap(run, ifo.menu_admap)) return true;
      ifo.menu_admap.sector.clear();
      return false;
    case IfoTableId::vts_vobu_admap:
      if (ifo_read_admap(run, ifo.title_admap)) return true;
      ifo.title_admap.sector.clear();
      return false;
    case IfoTableId::vts_ptt_srpt:
      if (ifo_read_ptt_srpt(run, ifo.ptt_srpt)) return true;
      ifo.ptt_srpt.titles.clear();
      return false;
    case IfoTableId::vts_pgcit:
      // The VTS_PGCIT reader does not check the table's last byte against the file, unlike the
      // PGCI_UT reader, so it is checked here first.
      if (ifo_last_byte_in_file(run, ifo.pgcit.table) &&
          ifo_read_pgcit(run, ifo.pgcit, "VTS_PGCIT", false)) {
        return true;
      }
      ifo.pgcit.pgcs.clear();
      return false;
    case IfoTableId::vts_tmapt:
      if (ifo_read_tmapt(run, ifo.tmapt)) return true;
      ifo.tmapt.maps.clear();
      return false;
    case IfoTableId::ptl_mait:
    case IfoTableId::txtdt_mg:
      // Not reached from open_table, which returns before reading these two tables.
      return false;  // only the pointer is judged
  }
  return false;
}

// The pointer, then the table: at most one fault for the whole unit.
void open_table(IfoLayout& run, Ifo& ifo, const Pointer& p) {
  // The pointer's position and value are stored before any check, so an absent or faulting table
  // still keeps its pointer data.
  IfoTable& t = *table_of(ifo, p.table);
  t.id = p.table;
  t.pointer_at = p.pos;
  t.pointer = ifo_be(run.bytes, p.pos, 4);
  t.present = t.pointer != 0;
  const char* mat = ifo_mat_name(run.kind);
  if (!t.present) {
    // A zero pointer is a fault with amount 0 for a required table, or for a menu table when the
    // MAT's menu VOBS start is nonzero. Otherwise it only marks the table absent.
    if (p.need == Need::required || (p.need == Need::with_menu && ifo.mat.menu_vobs != 0)) {
      ifo_fault(run, p.pos, mat, 0);
    }
    return;
  }
  // last_sector is the final sector index of the possibly cut view. For a 6144-byte file it is 2,
  // so pointer 3 names a sector that starts past the file.
  if (t.pointer > run.last_sector) {
    ifo_fault(run, p.pos, mat, t.pointer);
    return;
  }
  if (p.table == IfoTableId::ptl_mait || p.table == IfoTableId::txtdt_mg) return;
  // This cannot overflow: the pointer is at most last_sector and the view is under 4 GiB. For
  // example, pointer 5 gives byte 10240.
  t.at = static_cast<uint32_t>(t.pointer * kSectorSize);
  const bool admap =
      p.table == IfoTableId::vmgm_vobu_admap || p.table == IfoTableId::vtsm_vobu_admap ||
      p.table == IfoTableId::vts_vobu_admap;
  // A header cut by the file's end (a size that is not whole sectors): the pointer names a
  // table the file does not hold.
  if (!ifo_holds(run.bytes, t.at, admap ? 4 : 8)) {
    ifo_fault(run, p.pos, mat, t.pointer);
    return;
  }
  // A VOBU_ADMAP header is only its 4-byte last byte at +0. The other tables hold a 2-byte count
  // at +0 and the last byte at +4.
  t.count = admap ? 0 : ifo_be(run.bytes, t.at, 2);
  t.last_byte = ifo_be(run.bytes, t.at + (admap ? 0 : 4), 4);
  // read comes from the reader's result, so a table can be present yet unread.
  t.read = read_table(run, ifo, p.table);
}

}  // namespace

// The last byte is counted from the table's first byte, so at + last_byte must be a valid index
// into the view. On failure the fault points at the field that holds that value (+0 for a
// VOBU_ADMAP, +4 otherwise), and the fault's result is returned.
bool ifo_last_byte_in_file(IfoLayout& run, const IfoTable& t) {
  if (static_cast<uint64_t>(t.at) + t.last_byte < run.bytes.size()) return true;
  const bool admap = t.id == IfoTableId::vmgm_vobu_admap ||
                     t.id == IfoTableId::vtsm_vobu_admap || t.id == IfoTableId::vts_vobu_admap;
  return ifo_fault(run, t.at + (admap ? 0u : 4u), ifo_table_name(t.id), t.last_byte);
}

void ifo_decode(std::span<const uint8_t> bytes, int vts, const char* file, Ifo& out,
                const DiscRowSink& sink) {
  // Resets the output so nothing from an earlier decode survives.
  out = Ifo{};
  out.kind = vts == 0 ? IfoKind::vmg : IfoKind::vts;
  out.vts = vts;
  std::snprintf(out.file, sizeof out.file, "%s", file);
  out.size = bytes.size();

  IfoLayout run;
  // Offsets are 32-bit: the tables are read from the first 4 GiB - 1 of a larger file (an IFO
  // is some kilobytes; the size rows still take the whole file).
  run.bytes = bytes.size() > kLargest ? bytes.first(kLargest) : bytes;
  run.kind = out.kind;
  // right_last is the last sector index of the whole file: 6144 bytes gives 3 sectors and index 2.
  // An empty file clamps to 0 instead of wrapping.
  const uint64_t sectors = (bytes.size() + kSectorSize - 1) / kSectorSize;
  const uint64_t right_last = sectors > 0 ? sectors - 1 : 0;
  // The pointer bound uses the cut view, so a table that lies past the view counts as outside the
  // file.
  run.last_sector = (run.bytes.size() + kSectorSize - 1) / kSectorSize;
  run.last_sector = run.last_sector > 0 ? run.last_sector - 1 : 0;
  const char* mat = ifo_mat_name(out.kind);

  // This fault is pushed directly and sets only the amount, the file's size.
  if (bytes.size() % kSectorSize != 0) {
    IfoFault f;
    f.amount = static_cast<int64_t>(bytes.size());
    run.faults.push_back(f);
  }
  if (out.kind == IfoKind::vmg) {
    ifo_read_fields(bytes, 0, kVmgiMat, out.mat);
  } else {
    ifo_read_fields(bytes, 0, kVtsiMat, out.mat);
  }
  // The amount is the signed difference: for 6144 bytes and a MAT value of 3 it is +1, and for a
  // value of 1 it is -1.
  if (out.mat.ifo_last_sector != right_last) {
    ifo_fault(run, kIfoMatIfoLastSector, mat,
              static_cast<int64_t>(out.mat.ifo_last_sector) - static_cast<int64_t>(right_last));
  }
  // Only a VMGI carries the title-set count; 0 or more than 99 is a fault.
  if (out.kind == IfoKind::vmg && (out.mat.title_sets < 1 || out.mat.title_sets > 99)) {
    ifo_fault(run, kIfoMatTitleSets, mat, out.mat.title_sets);
  }
  // A copy decoded holds at least one sector: the MAT's bytes are all in it.
  if (ifo_holds(bytes, 0, kSectorSize)) {
    std::memcpy(out.mat.category_bytes, bytes.data() + kIfoMatCategory, 4);
    std::memcpy(out.mat.attribute_bytes, bytes.data() + kIfoAtrtCopyFirst, kIfoAtrtCopySize);
  }
  // Menu streams allow one audio stream and one subpicture stream; VTSI title streams allow 8
  // audio and 32 subpicture streams.
  read_attributes(bytes, kIfoMatMenuAttributes, 1, out.mat.menu);
  check_stream_count(run, out.mat.menu.audio_count_at, out.mat.menu.audio_count, 1);
  check_stream_count(run, out.mat.menu.subp_count_at, out.mat.menu.subp_count, 1);
  if (out.kind == IfoKind::vts) {
    read_attributes(bytes, kIfoMatTitleAttributes, 8, out.mat.title);
    check_stream_count(run, out.mat.title.audio_count_at, out.mat.title.audio_count, 8);
    check_stream_count(run, out.mat.title.subp_count_at, out.mat.title.subp_count, 32);
    // Tables are opened only after the MAT is read, because open_table needs menu_vobs to judge
    // the menu pointers.
    for (const Pointer& p : kVtsiPointers) open_table(run, out, p);
  } else {
    for (const Pointer& p : kVmgiPointers) open_table(run, out, p);
  }

  // Faults without an offset come first, then the rest by ascending offset. Stable sorting keeps
  // the order in which faults were found when offsets are equal.
  std::stable_sort(run.faults.begin(), run.faults.end(), [](const IfoFault& a, const IfoFault& b) {
    if (a.has_offset != b.has_offset) return !a.has_offset;
    return a.offset < b.offset;
  });
  // With no sink the Ifo is still fully decoded; only the rows are skipped.
  if (sink.row == nullptr) return;
  for (const IfoFault& f : run.faults) {
    DiscRow row;
    row.rule = CheckRule::ifo_layout;
    row.vts = vts;
    row.file = out.file;
    row.has_offset = f.has_offset;
    row.offset = f.offset;
    row.entry = f.entry;
    row.amount = f.amount;
    sink.row(sink.context, row);
  }
}
