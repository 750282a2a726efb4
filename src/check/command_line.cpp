// The command line: FILE... [--csv VIOLATIONS] [--units UNITS] [--max N] [--ignore RULE,...],
// options in any order, each value as the next argument or after "=".
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "check/program.h"

namespace {

constexpr const char* kHelp =
    "usage: pssift-check FILE... [--csv VIOLATIONS] [--units UNITS] [--max N] [--ignore RULE,...]\n"
    "\n"
    "Runs the decoder buffer model of an MPEG program stream and checks its timing rules:\n"
    "underflow, overflow, delay, scr-gap, mux-rate, pts-gap, dts-after-pts, framing,\n"
    "mux-rate-zero, and in DVD files dvd-pack-size and dvd-mux-rate, and the DVD-Video\n"
    "structure: nav-missing, nav-layout, nav-empty, nav-lbn, nav-scr, vobu-ea, vobu-ref-ea,\n"
    "vobu-sri, vobu-synci, vobu-ptm, vobu-length, vobu-start, dvd-video-rate, dvd-gop,\n"
    "dvd-audio-number. Several FILEs are read one after the other as one stream (a title's\n"
    "VOB files, a recording cut into pieces), offsets running across them; it is a DVD stream\n"
    "when the first one's name says .vob.\n"
    "  --csv VIOLATIONS  every violation as CSV\n"
    "  --units UNITS     every access unit and its place in the model as CSV\n"
    "  --max N           violations of each rule listed in the summary (default 20, at most 1000)\n"
    "  --ignore RULE,... rules neither judged nor counted (may be given again)\n"
    "\n"
    "Exit status: 0 no rule broken, 1 a rule broken or the stream ends in a fatal error,\n"
    "2 a bad command line, a file that cannot be read or an output that cannot be written.\n";

int usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "pssift-check: %s%s%s (pssift-check --help shows the usage)\n", what,
               argument != nullptr ? ": " : "", argument != nullptr ? argument : "");
  return kCheckTrouble;
}

bool parse_count(const char* text, uint32_t& out) {
  if (*text == '\0') return false;
  uint64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > kCheckMaxListed) return false;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

// RULE[,RULE...] into the mask; false (with the offending name) for an unknown or empty name.
bool parse_rules(const char* text, uint32_t& mask, const char*& bad, size_t& bad_length) {
  const char* p = text;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    const size_t n = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
    CheckRule rule;
    if (n == 0 || !check_rule_by_name(p, n, rule)) {
      bad = p;
      bad_length = n;
      return false;
    }
    mask |= 1u << static_cast<unsigned>(rule);
    if (comma == nullptr) return true;
    p = comma + 1;
  }
}

}  // namespace

int parse_check_command_line(int argc, char** argv, CheckOptions& options) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      if (options.path_count == kReaderMaxFiles) return usage_error("too many FILEs at", arg);
      options.paths[options.path_count++] = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(arg, "--version") == 0) {
      std::fputs("pssift-check 1.7\n", stdout);
      return 0;
    } else if (is_option(arg, "--csv") || is_option(arg, "--units")) {
      const bool csv = is_option(arg, "--csv");
      const char* value = option_value(argc, argv, i, csv ? "--csv" : "--units");
      if (value == nullptr || value[0] == '\0') {
        return usage_error(csv ? "--csv needs a file name" : "--units needs a file name", nullptr);
      }
      (csv ? options.csv : options.units) = value;
    } else if (is_option(arg, "--ignore")) {
      const char* value = option_value(argc, argv, i, "--ignore");
      if (value == nullptr || value[0] == '\0') return usage_error("--ignore needs a rule", nullptr);
      const char* bad = nullptr;
      size_t bad_length = 0;
      if (!parse_rules(value, options.ignored, bad, bad_length)) {
        char name[64];
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(bad_length < 60 ? bad_length : 60),
                      bad);
        return usage_error(bad_length == 0 ? "--ignore has an empty rule name in" : "unknown rule",
                           bad_length == 0 ? value : name);
      }
    } else if (is_option(arg, "--max")) {
      const char* value = option_value(argc, argv, i, "--max");
      if (value == nullptr) return usage_error("--max needs a value", nullptr);
      if (!parse_count(value, options.max)) return usage_error("--max takes 0 to 1000, not", value);
    } else {
      return usage_error("unknown option", arg);
    }
  }
  if (options.path_count == 0) return usage_error("no FILE given", nullptr);
  if (options.csv != nullptr && options.units != nullptr && std::strcmp(options.csv, options.units) == 0) {
    return usage_error("--csv and --units name the same file", options.csv);
  }
  return -1;
}
