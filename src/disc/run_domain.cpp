// A domain's IFO values as the VOBS rules take them, from the decoded IFO.
#include <cstdio>

#include "disc/run.h"

namespace {

// Splits the 32-bit raw time into four bytes, most significant first, and keeps the entry's offset
// so a row can point at it: raw 0x01020304 gives bytes 01 02 03 04.
VobsTime time_of(const IfoTime& t) {
  VobsTime v;
  v.bytes[0] = static_cast<uint8_t>(t.raw >> 24);
  v.bytes[1] = static_cast<uint8_t>(t.raw >> 16);
  v.bytes[2] = static_cast<uint8_t>(t.raw >> 8);
  v.bytes[3] = static_cast<uint8_t>(t.raw);
  v.offset = t.at;
  return v;
}

// Resets out first, so a table that was not read leaves read false and no entries. The table's
// count is narrowed to 16 bits as the VOBS count, and each entry's VOB id to 16 bits and cell id
// to 8.
void cadt_of(const IfoCadt& c, VobsCadt& out) {
  out = VobsCadt{};
  out.read = c.table.read;
  if (!out.read) return;
  out.vobs = static_cast<uint16_t>(c.table.count);
  out.offset = c.table.at;
  out.entries.clear();
  for (const IfoAdtEntry& e : c.entries) {
    VobsAdtEntry v;
    v.vob_id = static_cast<uint16_t>(e.vob_id);
    v.cell_id = static_cast<uint8_t>(e.cell_id);
    v.start = e.first;
    v.last = e.last;
    v.offset = e.at;
    out.entries.push_back(v);
  }
}

void admap_of(const IfoAdmap& a, VobsAdmap& out) {
  out.entries.clear();
  out.read = a.table.read;
  if (!out.read) return;
  out.entries.clear();
  // Entry offsets start 4 bytes past the table's own offset and step 4 per sector: a table at 1000
  // gives entries at 1004, 1008, 1012.
  uint64_t at = static_cast<uint64_t>(a.table.at) + 4;
  for (const uint32_t sector : a.sector) {
    out.entries.push_back(VobsAdmapEntry{sector, at});
    at += 4;
  }
}

void pgc_of(const Ifo& ifo, IfoDomain domain, uint32_t unit, uint32_t number, const IfoPgc& p,
            VobsPgc& out) {
  // The PGC's name comes from its unit and its 1-based number, so the VOBS rules' rows can name
  // the PGC the way the IFO rules do.
  ifo_pgc_entry(ifo, domain, unit, number, nullptr, out.name, sizeof out.name);
  out.offset = p.at;
  out.time = time_of(p.time);
  for (int i = 0; i < 8; ++i) out.audio_control[i] = p.audio[i];
  for (int j = 0; j < 32; ++j) out.subpicture_control[j] = p.subpicture[j];
  out.cells.clear();
  for (const IfoCell& c : p.cell) {
    VobsPgcCell v;
    v.vob_id = static_cast<uint16_t>(c.vob_id);
    v.cell_id = static_cast<uint8_t>(c.cell_id);
    // The cell category is split into four bytes, most significant first, the same way time_of
    // splits a time.
    v.category[0] = static_cast<uint8_t>(c.category >> 24);
    v.category[1] = static_cast<uint8_t>(c.category >> 16);
    v.category[2] = static_cast<uint8_t>(c.category >> 8);
    v.category[3] = static_cast<uint8_t>(c.category);
    v.time = time_of(c.time);
    v.first_vobu = c.first;
    v.last_vobu = c.last_vobu;
    v.last = c.last;
    v.entry_offset = c.at;
    out.cells.push_back(v);
  }
}

}  // namespace

void disc_domain_ifo(const Ifo& ifo, IfoDomain domain, VobsDomainIfo& out) {
  const bool menu = domain == IfoDomain::menu;
  out.vts = ifo.vts;
  out.domain = menu ? VobsDomain::menu : VobsDomain::title;
  out.ifo = ifo.file;
  // A VMG always gets the VMGM prefix, whichever domain is asked for; a title set gets VTSM for
  // menus and VTS for titles.
  out.prefix = ifo.kind == IfoKind::vmg ? "VMGM" : (menu ? "VTSM" : "VTS");
  out.mat = ifo.kind == IfoKind::vmg ? "VMGI_MAT" : "VTSI_MAT";
  cadt_of(menu ? ifo.menu_c_adt : ifo.title_c_adt, out.cadt);
  admap_of(menu ? ifo.menu_admap : ifo.title_admap, out.admap);
  out.pgcs.clear();
  if (menu) {
    out.pgcs_read = ifo.menu_pgci_ut.table.read;
    uint32_t unit = 0;
    for (const IfoLanguageUnit& u : ifo.menu_pgci_ut.units) {
      // The unit number goes up before the unread check, so a skipped unit still uses its number:
      // with unit 1 unread and unit 2 read, the PGCs are numbered within unit 2.
      ++unit;
      if (!u.pgcit.table.read) continue;
      uint32_t number = 0;
      for (const IfoPgc& p : u.pgcit.pgcs) {
        out.pgcs.emplace_back();
        pgc_of(ifo, domain, unit, ++number, p, out.pgcs.back());
      }
    }
  } else {
    out.pgcs_read = ifo.pgcit.table.read;
    uint32_t number = 0;
    for (const IfoPgc& p : ifo.pgcit.pgcs) {
      out.pgcs.emplace_back();
      // Title PGCs pass unit 0 and are numbered from 1 in table order.
      pgc_of(ifo, domain, 0, ++number, p, out.pgcs.back());
    }
  }
  out.tmaps.clear();
  // Time maps belong only to the title domain; a menu leaves tmaps empty and tmaps_read false.
  out.tmaps_read = !menu && ifo.tmapt.table.read;
  if (out.tmaps_read) {
    for (const IfoTimeMap& m : ifo.tmapt.maps) {
      VobsTmap t;
      t.tmu = static_cast<uint8_t>(m.tmu);
      t.offset = m.at;
      t.count = static_cast<uint16_t>(m.entry.size());
      // Map entries start 4 bytes past the map's offset and step 4 each, as in admap_of.
      uint64_t at = static_cast<uint64_t>(m.at) + 4;
      for (const uint32_t value : m.entry) {
        t.entries.push_back(VobsTmapEntry{value, at});
        at += 4;
      }
      out.tmaps.push_back(std::move(t));
    }
  }
  const IfoAttributes& a = ifo_domain_attributes(ifo, domain);
  VobsAttributes& v = out.attributes;
  v = VobsAttributes{};
  // The attributes are marked read unconditionally; every other field starts from the reset on the
  // line above.
  v.read = true;
  // Packs the four video fields into byte 0, two bits each from the top: coding 1, standard 0,
  // aspect 3, display 0 gives 0x40 | 0x0C = 0x4C. Resolution goes into byte 1 from bit 2 up.
  v.video[0] = static_cast<uint8_t>(a.video.coding << 6 | a.video.standard << 4 |
                                    a.video.aspect << 2 | a.video.display);
  v.video[1] = static_cast<uint8_t>(a.video.resolution << 2);
  v.video_offset = a.video.at;
  v.audio_count = static_cast<uint16_t>(a.audio_count);
  v.audio_count_offset = a.audio_count_at;
  // At most 8 audio slots are copied, and fewer when the IFO declares fewer; the rest stay zero
  // from the reset.
  for (uint32_t i = 0; i < 8 && i < a.audio_slots; ++i) {
    v.audio_coding[i] = a.audio[i].coding;
    v.audio_offset[i] = a.audio[i].at;
  }
  v.subpicture_count = static_cast<uint16_t>(a.subp_count);
  v.subpicture_count_offset = a.subp_count_at;
}
