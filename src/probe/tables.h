// The tables of pssift-probe: one row of each, its fields in the order of the table's schema
// (table/schema.h).
#pragma once

#include <cstdint>

#include "dvd/dvd.h"
#include "state/records.h"
#include "table/table.h"
#include "units/units.h"

// A pack and its size in bytes.
void write_pack_row(TableWriter& w, const PackRecord& pack, uint64_t size);
// A packet of the pack numbered pack; is_dvd: the file is read as a DVD file.
void write_packet_row(TableWriter& w, const PacketRecord& packet, uint64_t pack);
void write_unit_row(TableWriter& w, const UnitRecord& unit);
// A NAV pack: pointers as 0x%08X texts, seconds with six decimals, undecoded fields absent.
void write_nav_row(TableWriter& w, const DvdNavRow& row);
