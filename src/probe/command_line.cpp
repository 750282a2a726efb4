// The command line: FILE [--show packets|packs|units] [--format csv|jsonl] [-o OUT], options
// in any order, each value as the next argument or after "=".
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "probe/probe.h"

namespace {

constexpr const char* kHelp =
    "usage: pssift-probe FILE [--show packets|packs|units] [--format csv|jsonl] [-o OUT]\n"
    "\n"
    "Writes one table of an MPEG program stream, decoded as psSIFT decodes it:\n"
    "  --show packets  one row per packet (the default)\n"
    "  --show packs    one row per pack\n"
    "  --show units    one row per access unit: picture, audio frame, subpicture unit\n"
    "  --format csv    a header line, then comma-separated rows (the default)\n"
    "  --format jsonl  one JSON object per line\n"
    "  -o OUT          write to OUT instead of standard output\n"
    "\n"
    "Exit status: 0 done, 1 the stream could not be read or ended in a fatal error,\n"
    "2 a bad command line or an output that cannot be written.\n";

// One line on standard error.
int usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "pssift-probe: %s%s%s (pssift-probe --help shows the usage)\n", what,
               argument != nullptr ? ": " : "", argument != nullptr ? argument : "");
  return kProbeUsage;
}

}  // namespace

int parse_probe_command_line(int argc, char** argv, ProbeOptions& options) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      if (options.path != nullptr) return usage_error("more than one FILE", arg);
      options.path = arg;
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
      if (value == nullptr) return usage_error("--show needs a value", nullptr);
      if (std::strcmp(value, "packets") == 0) {
        options.table = ProbeTable::packets;
      } else if (std::strcmp(value, "packs") == 0) {
        options.table = ProbeTable::packs;
      } else if (std::strcmp(value, "units") == 0) {
        options.table = ProbeTable::units;
      } else {
        return usage_error("--show takes packets, packs or units, not", value);
      }
    } else if (is_option(arg, "--format")) {
      const char* value = option_value(argc, argv, i, "--format");
      if (value == nullptr) return usage_error("--format needs a value", nullptr);
      if (std::strcmp(value, "csv") == 0) {
        options.format = TableFormat::csv;
      } else if (std::strcmp(value, "jsonl") == 0) {
        options.format = TableFormat::jsonl;
      } else {
        return usage_error("--format takes csv or jsonl, not", value);
      }
    } else if (std::strcmp(arg, "-o") == 0 || is_option(arg, "--output")) {
      const char* value = arg[1] == 'o' ? (i + 1 < argc ? argv[++i] : nullptr)
                                        : option_value(argc, argv, i, "--output");
      if (value == nullptr || value[0] == '\0') return usage_error("-o needs a file name", nullptr);
      options.output = value;
    } else {
      return usage_error("unknown option", arg);
    }
  }
  if (options.path == nullptr) return usage_error("no FILE given", nullptr);
  return -1;
}
