// The command line: FILE... [--show TABLE[,TABLE...]] [--columns NAME,...] [--format csv|jsonl]
// [-o OUT]..., options in any order, each value as the next argument or after "=".
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "probe/probe.h"

namespace {

// Printed whole to standard output by --help or -h, after which the parse returns 0 and nothing is
// run.
constexpr const char* kHelp =
    "usage: pssift-probe FILE... [--show TABLE[,TABLE...]] [--columns NAME,...]\n"
    "                    [--format csv|jsonl] [-o OUT]...\n"
    "       pssift-probe DIR | IMAGE [--show TABLE[,TABLE...]] [--columns NAME,...]\n"
    "                    [--format csv|jsonl] [-o OUT]...\n"
    "\n"
    "Writes tables of an MPEG program stream, decoded as psSIFT decodes it. Several FILEs are\n"
    "read one after the other as one stream (a title's VOB files, a recording cut into pieces),\n"
    "offsets running across them; it is a DVD stream when the first one's name says .vob.\n"
    "A folder or an image holding a DVD-Video disc gives the tables of every VOBS of the disc\n"
    "in order, each row led by vts, domain and file, pack and offset counted across the VOBS.\n"
    "  --show packets      one row per packet (the default)\n"
    "  --show packs        one row per pack\n"
    "  --show units        one row per access unit: picture, audio frame, subpicture unit\n"
    "  --show navs         one row per DVD navigation pack (a .vob file): its fields, its VOBU\n"
    "  --show packs,units  several tables from one reading of the stream, each to its -o\n"
    "  --show cells        a DVD-Video disc (a folder or an image holding VIDEO_TS): one row\n"
    "                      per cell playback entry of every PGC, the IFO's sectors and time\n"
    "                      beside those the NAV packs of its VOBS give\n"
    "  --columns NAME,...  only these columns of the tables shown, in the tables' order\n"
    "  --format csv        a header line, then comma-separated rows (the default)\n"
    "  --format jsonl      one JSON object per line\n"
    "  -o OUT              write to OUT instead of standard output; one per table shown\n"
    "\n"
    "Exit status: 0 done, 1 the stream could not be read or ended in a fatal error,\n"
    "2 a bad command line, a folder or image without a disc, a file of a disc that cannot be\n"
    "read, or an output that cannot be written.\n";

// One line on standard error.
int usage_error(const char* what, const char* argument) {
  // The ": " separator and the argument appear only when argument is not null, so
  // usage_error("unknown option", "-x") prints "pssift-probe: unknown option: -x (pssift-probe
  // --help shows the usage)".
  std::fprintf(stderr, "pssift-probe: %s%s%s (pssift-probe --help shows the usage)\n", what,
               argument != nullptr ? ": " : "", argument != nullptr ? argument : "");
  // Callers return this status as it stands; it is never -1, so the parse's callers can tell an
  // error from the go-on value.
  return kProbeUsage;
}

// Looks up the schema by the table's id, so a column index found here counts within the stream
// form of the table.
const TableSchema& table_columns(ProbeTable table) { return table_schema(probe_table_id(table)); }

// The words of a comma-separated list, one per call (empty between two commas): the next into
// word (cut to fit, too_long then set) and list past it, null after the last; false when none
// is left.
bool next_word(const char*& list, char (&word)[32], bool& too_long) {
  // A null list means the previous call took the last word, which ends the caller's loop.
  if (list == nullptr) return false;
  const char* end = std::strchr(list, ',');
  // The length runs up to the next comma or the string's end: "packs,units" gives 5, and list is
  // left at "units".
  const size_t length = end != nullptr ? static_cast<size_t>(end - list) : std::strlen(list);
  // A word of 32 characters or more keeps only its first 31 and sets too_long, so callers can
  // refuse it instead of matching a cut prefix.
  too_long = length >= sizeof word;
  const size_t kept = too_long ? sizeof word - 1 : length;
  std::memcpy(word, list, kept);
  word[kept] = '\0';
  // A trailing comma leaves list at the empty string, so "packs," yields "packs", then an empty
  // word, then false.
  list = end != nullptr ? end + 1 : nullptr;
  return true;
}

// --show's list into options; -1, or the usage error's status.
int read_tables(const char* value, ProbeOptions& options) {
  // A later --show replaces an earlier one, because the count starts over each time.
  options.table_count = 0;
  char word[32];
  bool too_long = false;
  while (next_word(value, word, too_long)) {
    ProbeTable table;
    if (!too_long && std::strcmp(word, "packets") == 0) {
      table = ProbeTable::packets;
    } else if (!too_long && std::strcmp(word, "packs") == 0) {
      table = ProbeTable::packs;
    } else if (!too_long && std::strcmp(word, "units") == 0) {
      table = ProbeTable::units;
    } else if (!too_long && std::strcmp(word, "navs") == 0) {
      table = ProbeTable::navs;
    } else if (!too_long && std::strcmp(word, "cells") == 0) {
      table = ProbeTable::cells;
    } else {
      // An empty word, from ",," or a trailing comma, also ends here, and the message then names
      // nothing after "not".
      return usage_error("--show takes packets, packs, units, navs or cells, not", word);
    }
    // Duplicates are refused, and only five names are accepted, so at most five tables are stored.
    for (int i = 0; i < options.table_count; ++i) {
      if (options.tables[i] == table) return usage_error("--show names a table twice", word);
    }
    options.tables[options.table_count++] = table;
  }
  // -1 means accepted, since every error status is zero or more.
  return -1;
}

// --columns against the tables shown: every name a column of one of them, every table left
// with a column; -1, or the usage error's status.
int read_columns(const char* list, ProbeOptions& options) {
  // keep[t] has bit c for column c of table t's own schema; lead_keep[t] has bit l for the disc's
  // leading column l. Both start empty for each table shown.
  for (int t = 0; t < options.table_count; ++t) {
    options.keep[t] = 0;
    options.lead_keep[t] = 0;
  }
  char word[32];
  bool too_long = false;
  while (next_word(list, word, too_long)) {
    // An empty name comes from "a,,b" or a trailing comma.
    if (word[0] == '\0') return usage_error("--columns holds an empty name", nullptr);
    bool found = false;
    // A cut word skips the search, so found stays false and the name is refused. A name present in
    // several tables sets its bit in each of them.
    for (int t = 0; t < options.table_count && !too_long; ++t) {
      const int c = table_column_index(table_columns(options.tables[t]), word);
      if (c >= 0) {
        options.keep[t] |= uint64_t{1} << c;
        found = true;
        // A name found among the table's own columns is not looked up again as one of its leading
        // columns.
        continue;
      }
      // A stream table's leading columns on a disc.
      if (options.tables[t] == ProbeTable::cells) continue;
      const TableSchema lead = disc_table_schema(probe_table_id(options.tables[t]));
      const int l = table_column_index(lead, word);
      // Only the first kDiscLeadColumns columns of the disc schema count as leading; the rest are
      // the table's own columns, which were tried above.
      if (l >= 0 && l < kDiscLeadColumns) {
        options.lead_keep[t] = static_cast<uint8_t>(options.lead_keep[t] | 1u << l);
        // Recorded so the run can refuse leading columns when the input turns out not to be a
        // disc.
        options.lead_named = true;
        found = true;
      }
    }
    if (!found) return usage_error("--columns: no table shown has the column", word);
  }
  // With --show packs,units, a list naming only columns of packs fails here for units.
  for (int t = 0; t < options.table_count; ++t) {
    if (options.keep[t] == 0 && options.lead_keep[t] == 0) {
      return usage_error("--columns keeps no column of the table",
                         table_columns(options.tables[t]).name);
    }
  }
  return -1;
}

}  // namespace

// Returns -1 to go on with the run, 0 after --help or --version, or the usage status. --columns is
// checked only after the loop, because its names depend on the final table list and options may
// come in any order.
int parse_probe_command_line(int argc, char** argv, ProbeOptions& options) {
  bool options_ended = false;
  const char* columns = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A FILE is any argument after "--", one that does not start with '-', or the lone "-".
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      if (options.path_count == kReaderMaxFiles) return usage_error("too many FILEs at", arg);
      options.paths[options.path_count++] = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fputs("pssift-probe 1.7\n", stdout);
      return 0;
    } else if (is_option(arg, "--show")) {
      const char* value = option_value(argc, argv, i, "--show");
      // An empty value is refused as well as a missing one.
      if (value == nullptr || value[0] == '\0') return usage_error("--show needs a value", nullptr);
      const int status = read_tables(value, options);
      if (status >= 0) return status;
    } else if (is_option(arg, "--columns")) {
      // Only the last --columns is kept; it is checked against the tables after the loop.
      columns = option_value(argc, argv, i, "--columns");
      if (columns == nullptr || columns[0] == '\0') {
        return usage_error("--columns needs a value", nullptr);
      }
    } else if (is_option(arg, "--format")) {
      const char* value = option_value(argc, argv, i, "--format");
      // An empty value gets past this check and is then refused below as neither csv nor jsonl.
      if (value == nullptr) return usage_error("--format needs a value", nullptr);
      if (std::strcmp(value, "csv") == 0) {
        options.format = TableFormat::csv;
      } else if (std::strcmp(value, "jsonl") == 0) {
        options.format = TableFormat::jsonl;
      } else {
        return usage_error("--format takes csv or jsonl, not", value);
      }
    } else if (std::strcmp(arg, "-o") == 0 || is_option(arg, "--output")) {
      // "-o" takes only the next argument. "--output" goes through option_value and can also take
      // "=". arg[1] tells the two apart, since "--output" has '-' there.
      const char* value = arg[1] == 'o' ? (i + 1 < argc ? argv[++i] : nullptr)
                                        : option_value(argc, argv, i, "--output");
      if (value == nullptr || value[0] == '\0') return usage_error("-o needs a file name", nullptr);
      // This cap keeps outputs from overrunning while arguments are still being read.
      if (options.output_count == kProbeTableKinds) return usage_error("more -o than tables", value);
      options.outputs[options.output_count++] = value;
    } else {
      return usage_error("unknown option", arg);
    }
  }
  if (options.path_count == 0) return usage_error("no FILE given", nullptr);
  // With --show packs -o a -o b, the first -o beyond the table count ("b") is named.
  if (options.output_count > options.table_count) {
    return usage_error("more -o than tables", options.outputs[options.table_count]);
  }
  // One table may go to standard output, but two or more need one -o each, matched by position.
  if (options.table_count > 1 && options.output_count < options.table_count) {
    return usage_error("each table of --show needs its own -o, in the same order", nullptr);
  }
  // The parse's result is then read_columns' result: -1, or the usage status.
  if (columns != nullptr) return read_columns(columns, options);
  return -1;
}
