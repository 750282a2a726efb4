// The tables of fixed-size entries: TT_SRPT, VTS_ATRT, VTS_PTT_SRPT, VTS_TMAPT, C_ADT and
// VOBU_ADMAP. Each is checked in the order of ifo-layout before its entries are taken.
#include <cstring>

#include "disc/ifo_read.h"

namespace {

// TT_SRPT entries are 12 bytes from +8. Each field is read big-endian at its position within the
// entry; VTS_TTN, for example, is the single byte at +7.
constexpr IfoField<IfoTitle> kTitle[] = {
    {0, 1, "title type", &IfoTitle::type},
    {1, 1, "number of angles", &IfoTitle::angles},
    {2, 2, "number of chapters", &IfoTitle::chapters},
    {4, 2, "parental mask", &IfoTitle::parental},
    {6, 1, "VTSN", &IfoTitle::vtsn},
    {7, 1, "VTS_TTN", &IfoTitle::vts_ttn},
    {8, 4, "title set start sector", &IfoTitle::start},
};

// Only the last byte and category are read through this table. The attribute copy that follows is
// taken by memcpy.
constexpr IfoField<IfoAtrtEntry> kAtrtEntry[] = {
    {0, 4, "last byte", &IfoAtrtEntry::last_byte},
    {4, 4, "VTS category", &IfoAtrtEntry::category},
};

constexpr IfoField<IfoChapter> kChapter[] = {
    {0, 2, "PGC number", &IfoChapter::pgc},
    {2, 2, "program number", &IfoChapter::program},
};

// Only the time unit is read here. The entry count at kIfoMapEntries is read separately so that it
// can be bounded first.
constexpr IfoField<IfoTimeMap> kMapHeader[] = {
    {0, 1, "time unit", &IfoTimeMap::tmu},
};

// Byte 3 of each 12-byte entry is not read.
constexpr IfoField<IfoAdtEntry> kAdtEntry[] = {
    {0, 2, "vob_id", &IfoAdtEntry::vob_id},
    {2, 1, "cell_id", &IfoAdtEntry::cell_id},
    {4, 4, "start sector", &IfoAdtEntry::first},
    {8, 4, "last sector", &IfoAdtEntry::last},
};

// An ATRT entry is 8 bytes of last byte and category followed by the attribute copy.
constexpr uint32_t kAtrtEntrySize = 8 + kIfoAtrtCopySize;
// A larger entry count is reported at the count field before any bounds are taken from it.
constexpr uint32_t kMaxMapEntries = 2048;

// A position in a table (relative to it) that must be at least `low` with `size` bytes from it
// inside the table.
bool inside(const IfoTable& t, uint64_t position, uint64_t low, uint64_t size) {
  return position >= low && position + size <= static_cast<uint64_t>(t.last_byte) + 1;
}

}  // namespace

// The count must lie within 1..99 and is reported at +0 if not. The last byte must then equal 8 +
// 12 * count - 1 exactly (2 titles give 31) and is reported at +4 with its value.
bool ifo_read_tt_srpt(IfoLayout& run, IfoTtSrpt& tt) {
  IfoTable& t = tt.table;
  const char* name = "TT_SRPT";
  if (!ifo_last_byte_in_file(run, t)) return false;
  if (t.count < 1 || t.count > 99) return ifo_fault(run, t.at, name, t.count);
  if (t.last_byte != 8 + 12 * t.count - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  tt.titles.resize(t.count);
  for (uint32_t i = 0; i < t.count; ++i) {
    IfoTitle& title = tt.titles[i];
    title.at = t.at + 8 + 12 * i;
    ifo_read_fields(run.bytes, title.at, kTitle, title);
  }
  return true;
}

bool ifo_read_atrt(IfoLayout& run, IfoAtrt& atrt) {
  IfoTable& t = atrt.table;
  const char* name = "VTS_ATRT";
  if (!ifo_last_byte_in_file(run, t)) return false;
  if (t.count < 1 || t.count > 99) return ifo_fault(run, t.at, name, t.count);
  // The header is 8 bytes plus one 4-byte pointer per set, and the last byte must at least cover
  // it. A count of 3 gives a header of 20, so the last byte must be at least 19.
  const uint32_t header = 8 + 4 * t.count;
  if (t.last_byte < header - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  atrt.entries.resize(t.count);
  for (uint32_t n = 0; n < t.count; ++n) {
    IfoAtrtEntry& e = atrt.entries[n];
    e.position_at = t.at + 8 + 4 * n;
    e.position = ifo_be(run.bytes, e.position_at, 4);
    // The first entry that does not fit between the header and the table's end stops decoding. It
    // is reported at its pointer, and the later entries keep their defaults.
    if (!inside(t, e.position, header, kAtrtEntrySize)) {
      char entry[48];
      ifo_entry(entry, "%s %u", name, n + 1);
      return ifo_fault(run, e.position_at, entry, e.position);
    }
    e.at = t.at + e.position;
    ifo_read_fields(run.bytes, e.at, kAtrtEntry, e);
    std::memcpy(e.copy, run.bytes.data() + e.at + kIfoAtrtCopy, kIfoAtrtCopySize);
  }
  return true;
}

// Title t's list runs from its position to the next title's (the last to the last byte + 1).
bool ifo_read_ptt_srpt(IfoLayout& run, IfoPttSrpt& ptt) {
  IfoTable& t = ptt.table;
  const char* name = "VTS_PTT_SRPT";
  if (!ifo_last_byte_in_file(run, t)) return false;
  if (t.count < 1 || t.count > 99) return ifo_fault(run, t.at, name, t.count);
  const uint32_t header = 8 + 4 * t.count;
  if (t.last_byte < header - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  ptt.titles.resize(t.count);
  char entry[48];
  for (uint32_t i = 0; i < t.count; ++i) {
    IfoChapterList& list = ptt.titles[i];
    list.position_at = t.at + 8 + 4 * i;
    list.position = ifo_be(run.bytes, list.position_at, 4);
    // Positions may repeat but may not fall. A repeat gives a zero-length list, which the second
    // pass reports as 0 chapters.
    const bool ascending = i == 0 || list.position >= ptt.titles[i - 1].position;
    // Size 0 lets a position equal last_byte + 1. That yields an empty list, which is reported
    // below.
    if (!inside(t, list.position, header, 0) || !ascending) {
      ifo_entry(entry, "%s %u", name, i + 1);
      return ifo_fault(run, list.position_at, entry, list.position);
    }
  }
  for (uint32_t i = 0; i < t.count; ++i) {
    IfoChapterList& list = ptt.titles[i];
    // Each list runs from its own position to the next one's. For example, positions 0x10 and 0x1C
    // with last byte 0x27 give two lists of 12 bytes, so 3 chapters each.
    const uint64_t end =
        i + 1 < t.count ? ptt.titles[i + 1].position : static_cast<uint64_t>(t.last_byte) + 1;
    const uint64_t length = end - list.position;
    ifo_entry(entry, "%s %u", name, i + 1);
    // A length that is not a multiple of 4 is reported with the length itself as the amount.
    if (length % 4 != 0) return ifo_fault(run, list.position_at, entry, static_cast<int64_t>(length));
    const uint64_t chapters = length / 4;
    if (chapters < 1 || chapters > 99) {
      return ifo_fault(run, list.position_at, entry, static_cast<int64_t>(chapters));
    }
    list.at = t.at + list.position;
    list.chapters.resize(chapters);
    for (uint32_t k = 0; k < chapters; ++k) {
      list.chapters[k].at = list.at + 4 * k;
      ifo_read_fields(run.bytes, list.chapters[k].at, kChapter, list.chapters[k]);
    }
  }
  return true;
}

bool ifo_read_tmapt(IfoLayout& run, IfoTmapt& tmapt) {
  IfoTable& t = tmapt.table;
  const char* name = "VTS_TMAPT";
  if (!ifo_last_byte_in_file(run, t)) return false;
  // The map count is not range-checked, so a count of 0 leaves an 8-byte header and no maps.
  const uint32_t header = 8 + 4 * t.count;
  if (t.last_byte < header - 1) return ifo_fault(run, t.at + 4, name, t.last_byte);
  tmapt.maps.resize(t.count);
  char entry[48];
  for (uint32_t i = 0; i < t.count; ++i) {
    IfoTimeMap& map = tmapt.maps[i];
    map.position_at = t.at + 8 + 4 * i;
    map.position = ifo_be(run.bytes, map.position_at, 4);
    ifo_entry(entry, "%s %u", name, i + 1);
    // The 4-byte map header must fit before its entry count can be read from it.
    if (!inside(t, map.position, header, 4)) {
      return ifo_fault(run, map.position_at, entry, map.position);
    }
    map.at = t.at + map.position;
    ifo_read_fields(run.bytes, map.at, kMapHeader, map);
    const uint32_t entries = ifo_be(run.bytes, map.at + kIfoMapEntries, 2);
    if (entries > kMaxMapEntries) return ifo_fault(run, map.at + kIfoMapEntries, entry, entries);
    // The whole map then needs 4 header bytes plus 4 per entry. For example, 10 entries need 44
    // bytes from the map's position.
    if (!inside(t, map.position, header, 4 + 4 * static_cast<uint64_t>(entries))) {
      return ifo_fault(run, map.position_at, entry, map.position);
    }
    map.entry.resize(entries);
    for (uint32_t j = 0; j < entries; ++j) map.entry[j] = ifo_be(run.bytes, map.at + 4 + 4 * j, 4);
  }
  return true;
}

// Entries of 12 bytes from +8 to the last byte: the last byte gives their number.
bool ifo_read_c_adt(IfoLayout& run, IfoCadt& adt) {
  IfoTable& t = adt.table;
  if (!ifo_last_byte_in_file(run, t)) return false;
  // Adding 1 in 64 bits keeps the largest last byte from wrapping. For example, last byte 0x1F
  // gives 32 bytes, so 2 entries.
  const uint64_t bytes = static_cast<uint64_t>(t.last_byte) + 1;
  if (bytes < 8 || (bytes - 8) % 12 != 0) {
    // The fault points at the last-byte field at +4 and is named from the table's id.
    return ifo_fault(run, t.at + 4, ifo_table_name(t.id), t.last_byte);
  }
  adt.entries.resize((bytes - 8) / 12);
  for (size_t i = 0; i < adt.entries.size(); ++i) {
    adt.entries[i].at = static_cast<uint32_t>(t.at + 8 + 12 * i);
    ifo_read_fields(run.bytes, adt.entries[i].at, kAdtEntry, adt.entries[i]);
  }
  return true;
}

// Entries of 4 bytes from +4 to the last byte (at +0).
bool ifo_read_admap(IfoLayout& run, IfoAdmap& admap) {
  IfoTable& t = admap.table;
  if (!ifo_last_byte_in_file(run, t)) return false;
  const uint64_t bytes = static_cast<uint64_t>(t.last_byte) + 1;
  // Here the last byte sits at +0, which is where a fault is reported. For example, last byte 0x0B
  // gives 12 bytes, so 2 sectors.
  if (bytes < 4 || (bytes - 4) % 4 != 0) {
    return ifo_fault(run, t.at, ifo_table_name(t.id), t.last_byte);
  }
  admap.sector.resize((bytes - 4) / 4);
  for (size_t i = 0; i < admap.sector.size(); ++i) {
    admap.sector[i] = ifo_be(run.bytes, t.at + 4 + 4 * i, 4);
  }
  return true;
}
