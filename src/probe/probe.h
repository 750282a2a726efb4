// pssift-probe: the stream as tables of packs, packets, access units or DVD navigation packs,
// decoded by psSIFT's own decoders (through the observer of the records) and written as CSV or
// JSON Lines.
#pragma once

#include <cstdint>

#include "reader/reader.h"
#include "table/table.h"

// cells: a disc's only (pssift-probe DIR | IMAGE).
enum class ProbeTable { packets, packs, units, navs, cells };
inline constexpr int kProbeTableKinds = 5;

// The table's schema (table/schema.h).
constexpr TableId probe_table_id(ProbeTable table) {
  switch (table) {
    case ProbeTable::packs: return TableId::packs;
    case ProbeTable::units: return TableId::units;
    case ProbeTable::navs: return TableId::navs;
    case ProbeTable::cells: return TableId::cells;
    case ProbeTable::packets: break;
  }
  return TableId::packets;
}

struct ProbeOptions {
  // The stream: one file, or several read one after the other as one stream.
  const char* paths[kReaderMaxFiles] = {};
  int path_count = 0;
  // The tables written in this one pass, in the order given, each at most once.
  ProbeTable tables[kProbeTableKinds] = {ProbeTable::packets};
  int table_count = 1;
  // -o: one file per table, in the same order; none: the one table on standard output.
  const char* outputs[kProbeTableKinds] = {};
  int output_count = 0;
  // The columns of each table written (bit i for its column i), from --columns.
  uint64_t keep[kProbeTableKinds] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0},
                                    ~uint64_t{0}};
  // On a disc, the leading columns (vts, domain, file) of each stream table kept, bit i for the
  // i-th; --columns naming one of them on a stream is refused.
  uint8_t lead_keep[kProbeTableKinds] = {7, 7, 7, 7, 7};
  bool lead_named = false;
  TableFormat format = TableFormat::csv;
};

// Exit statuses: 0 done, 1 a stream psSIFT refuses or ends with a fatal message, 2 a bad
// command line or an output that cannot be written.
inline constexpr int kProbeBadInput = 1;
inline constexpr int kProbeUsage = 2;

// Reads the command line into options. Returns -1 when the program goes on, else the exit
// status (0 after --help or --version; 2 after a usage error, its one line on standard error).
int parse_probe_command_line(int argc, char** argv, ProbeOptions& options);

// Runs the probe; returns the exit status (a fatal condition of the stream ends the program
// from inside, with status 1, after the rows up to it are written).
int run_probe(const ProbeOptions& options);

// Runs the probe on a disc (one path, a folder or an image holding one); -1 when the path is
// no disc (a stream: run_probe), else the exit status (2 for a folder or image without a disc).
int run_probe_disc(const ProbeOptions& options);
