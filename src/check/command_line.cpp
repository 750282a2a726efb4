// The command line: FILE... [--csv VIOLATIONS] [--units UNITS] [--max N] [--ignore RULE,...],
// options in any order, each value as the next argument or after "=".
#include <cstdio>
#include <cstring>

#include "cli/options.h"
#include "check/program.h"

namespace {

// The help text. Its list of rules is the rule list's (rules/rules.h), in their order, as one
// paragraph wrapped at kHelpWidth columns; it is put together when the program is compiled.
constexpr const char* kHelpHead =
    "usage: pssift-check FILE... [--csv VIOLATIONS] [--units UNITS] [--max N] [--ignore RULE,...]\n"
    "       pssift-check DIR | IMAGE [--csv VIOLATIONS] [--max N] [--ignore RULE,...]\n"
    "\n"
    "Runs the decoder buffer model of an MPEG program stream and checks its timing rules:\n";
// The text printed after the wrapped paragraph of rules. It is copied as it stands, so its own
// line breaks are the ones printed.
constexpr const char* kHelpTail =
    "Several FILEs are read one after the other as one stream (a title's VOB files, a recording\n"
    "cut into pieces), offsets running across them; it is a DVD stream when the first one's\n"
    "name says .vob.\n"
    "A folder (DIR) or a disc image (IMAGE) given alone is a DVD-Video disc: its IFO tables are\n"
    "held against its files and each VOBS, and each VOBS is checked as a DVD stream.\n"
    "  --csv VIOLATIONS  every violation as CSV\n"
    "  --units UNITS     every access unit and its place in the model as CSV\n"
    "  --max N           violations of each rule listed in the summary (default 20, at most 1000)\n"
    "  --ignore RULE,... rules neither judged nor counted (may be given again)\n"
    "\n"
    "Exit status: 0 no rule broken, 1 a rule broken or the stream ends in a fatal error,\n"
    "2 a bad command line, a file that cannot be read or an output that cannot be written.\n";
// The widest line of the rules paragraph, counted in characters and not including the newline.
constexpr size_t kHelpWidth = 88;

// A fixed buffer filled in constant evaluation. It carries no terminator, so it is printed by its
// length.
struct HelpText {
  char text[4096] = {};
  size_t length = 0;
};

// Appends without a terminator and without a bound check. In constant evaluation, writing past the
// 4096 bytes is an error, so an oversized text fails the build.
constexpr void put(HelpText& h, const char* text) {
  while (*text != '\0') h.text[h.length++] = *text++;
}

// The rules of one part of the paragraph: the buffer model's judged in every file, those it
// judges in DVD files only, the DVD-Video structure's, and the disc's.
enum class HelpPart { every_file, dvd_files, dvd_structure, disc };

// A rule whose contract is none of the three named here falls in no part and is not listed.
constexpr bool in_part(const RuleInfo& r, HelpPart part) {
  switch (part) {
    case HelpPart::every_file: return r.contract == RuleContract::buffer_model && !r.dvd_only;
    case HelpPart::dvd_files: return r.contract == RuleContract::buffer_model && r.dvd_only;
    case HelpPart::dvd_structure: return r.contract == RuleContract::dvd_video;
    case HelpPart::disc: return r.contract == RuleContract::dvd_disc;
  }
  // Reached only if part holds a value outside the four enumerators.
  return false;
}

// The names of the part's rules in their order, joined by ", " and by last before the last.
constexpr void put_rules(HelpText& h, HelpPart part, const char* last) {
  // Counting first lets the separator before the final name differ. With names a, b, c and last "
  // and ", the output is "a, b and c". One name gets no separator.
  int count = 0;
  for (const RuleInfo& r : kRules) count += in_part(r, part) ? 1 : 0;
  int k = 0;
  for (const CheckRule rule : kRulesInOrder.rule) {
    if (!in_part(rule_info(rule), part)) continue;
    if (k > 0) put(h, k == count - 1 ? last : ", ");
    put(h, check_rule_name(rule));
    ++k;
  }
}

// The words of text (one space between words) into h, lines of at most width characters.
constexpr void put_wrapped(HelpText& h, const HelpText& text, size_t width) {
  // line is the number of characters already on the current output line.
  size_t line = 0;
  for (size_t i = 0; i < text.length;) {
    size_t end = i;
    while (end < text.length && text.text[end] != ' ') ++end;
    if (line > 0 && line + 1 + (end - i) > width) {
      h.text[h.length++] = '\n';
      line = 0;
    } else if (line > 0) {
      h.text[h.length++] = ' ';
      line += 1;
    }
    for (size_t k = i; k < end; ++k) h.text[h.length++] = text.text[k];
    line += end - i;
    // This skips the single space after the word. After the last word, i passes the length and the
    // loop ends.
    i = end + 1;
  }
  h.text[h.length++] = '\n';
}

// Only the rules paragraph is wrapped; the head and the tail keep their own line breaks.
constexpr HelpText help_text() {
  HelpText rules;
  put_rules(rules, HelpPart::every_file, ", ");
  put(rules, ", and in DVD files ");
  put_rules(rules, HelpPart::dvd_files, " and ");
  put(rules, ", and the DVD-Video structure: ");
  put_rules(rules, HelpPart::dvd_structure, ", ");
  put(rules, "; and on a disc (DIR or IMAGE): ");
  put_rules(rules, HelpPart::disc, ", ");
  put(rules, ".");
  HelpText h;
  put(h, kHelpHead);
  put_wrapped(h, rules, kHelpWidth);
  put(h, kHelpTail);
  return h;
}

constexpr HelpText kHelp = help_text();

// Returns the exit code so a caller can return it straight away.
int usage_error(const char* what, const char* argument) {
  std::fprintf(stderr, "pssift-check: %s%s%s (pssift-check --help shows the usage)\n", what,
               argument != nullptr ? ": " : "", argument != nullptr ? argument : "");
  return kCheckTrouble;
}

// Accepts digits only, so an empty value, a sign or a space is rejected. It stops as soon as the
// value passes kCheckMaxListed, so a long digit string cannot overflow. Leading zeros are allowed:
// "0010" gives 10.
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
bool parse_rules(const char* text, RuleMask& mask, const char*& bad, size_t& bad_length) {
  // Bits are ORed into mask, so repeated --ignore options add up. Names before a bad one are
  // already set when false is returned. An empty name comes from ",a", "a,,b" or "a,".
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
    mask |= rule_bit(rule);
    if (comma == nullptr) return true;
    p = comma + 1;
  }
}

}  // namespace

// Returns 0 after --help or --version, the usage error code on a bad line, and -1 when the check
// should run.
int parse_check_command_line(int argc, char** argv, CheckOptions& options) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // An argument that does not start with '-', a lone "-", and every argument after "--" all
    // count as a FILE.
    if (options_ended || arg[0] != '-' || arg[1] == '\0') {
      if (options.path_count == kReaderMaxFiles) return usage_error("too many FILEs at", arg);
      options.paths[options.path_count++] = arg;
    } else if (std::strcmp(arg, "--") == 0) {
      options_ended = true;
    } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fwrite(kHelp.text, 1, kHelp.length, stdout);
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
        // bad is not terminated at the end of the name, so only its length is printed, cut to 60
        // bytes to fit name.
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(bad_length < 60 ? bad_length : 60),
                      bad);
        // For an empty name, the whole --ignore value is shown, because the empty name itself has
        // nothing to print.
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
  // These checks run after every argument, so a --help anywhere before a bad argument still prints
  // the help.
  if (options.path_count == 0) return usage_error("no FILE given", nullptr);
  // Only the text of the two names is compared.
  if (options.csv != nullptr && options.units != nullptr && std::strcmp(options.csv, options.units) == 0) {
    return usage_error("--csv and --units name the same file", options.csv);
  }
  return -1;
}
