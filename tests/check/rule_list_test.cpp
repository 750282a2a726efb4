// The rule list (rules/rules.h) and the copies of it that cannot be made from it: the man page
// of pssift-check, its bash completion and pssift-timeline's order of the rules must list the
// same rules in the same order, and the man page must put each under its contract.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rules/rules.h"

namespace {

const std::string kRoot = std::string(PSSIFT_TEST_DATA) + "/../..";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> names_in_order() {
  std::vector<std::string> names;
  for (const CheckRule rule : kRulesInOrder.rule) names.emplace_back(check_rule_name(rule));
  return names;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A man page's text without its escapes for a dash and a quoted argument's quotes.
std::string plain(std::string text) {
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at)) {
    text.erase(at, 1);
  }
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

struct ManRule {
  std::string name;
  std::string section;  // the .SS it is under, "" before the first
  std::string unit;     // the unit it gives as .RB ( UNIT ), or ""
};

// The rules of the RULES section: each ".TP" followed by ".B name".
std::vector<ManRule> man_rules(const std::string& page) {
  const std::vector<std::string> lines = lines_of(page);
  std::vector<ManRule> rules;
  bool in_rules = false;
  std::string section;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH ", 0) == 0) {
      in_rules = line == ".SH RULES";
      continue;
    }
    if (!in_rules) continue;
    if (line.rfind(".SS ", 0) == 0) {
      section = plain(line.substr(4));
    } else if (line == ".TP" && i + 1 < lines.size() && lines[i + 1].rfind(".B ", 0) == 0) {
      rules.push_back({plain(lines[i + 1].substr(3)), section, ""});
      ++i;
    } else if (!rules.empty() && rules.back().unit.empty() && line.rfind(".RB ( ", 0) == 0 &&
               line.size() > 9 && line.compare(line.size() - 3, 3, " ).") == 0) {
      rules.back().unit = plain(line.substr(6, line.size() - 9));
    }
  }
  return rules;
}

// The words of a shell or Python text between the first `open` after `key` and the next
// `close`, without quotes and commas.
std::vector<std::string> words_between(const std::string& text, const std::string& key,
                                       char open, char close) {
  std::vector<std::string> words;
  const size_t at = text.find(key);
  if (at == std::string::npos) return words;
  const size_t begin = text.find(open, at + key.size());
  const size_t end = text.find(close, begin + 1);
  if (begin == std::string::npos || end == std::string::npos) return words;
  std::string word;
  for (size_t i = begin + 1; i <= end; ++i) {
    const char c = text[i];
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

TEST(RuleList, NamesAreLowerCaseWordsWithDashesAndFoundByName) {
  RuleMask seen = 0;
  for (const RuleInfo& r : kRules) {
    const std::string name = r.name;
    ASSERT_FALSE(name.empty());
    for (const char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << name;
    CheckRule found;
    ASSERT_TRUE(check_rule_by_name(name.data(), name.size(), found)) << name;
    EXPECT_EQ(found, r.rule);
    EXPECT_EQ(seen & rule_bit(r.rule), 0u) << name;
    seen |= rule_bit(r.rule);
    EXPECT_FALSE(check_rule_by_name(name.data(), name.size() - 1, found)) << name;
    EXPECT_NE(std::string(r.unit), "") << name;
  }
  CheckRule found;
  EXPECT_FALSE(check_rule_by_name("nav", 3, found));
  EXPECT_FALSE(check_rule_by_name("", 0, found));
}

TEST(RuleList, ContractsFollowEachOtherInTheOrder) {
  // The disc's rules first, then the buffer model's, then the DVD-Video structure's: a
  // contract's rules are listed together.
  constexpr int kPlace[kRuleContracts] = {1, 2, 0};  // by RuleContract
  int last = -1;
  for (const CheckRule rule : kRulesInOrder.rule) {
    const int place = kPlace[static_cast<int>(rule_info(rule).contract)];
    EXPECT_GE(place, last) << check_rule_name(rule);
    last = place;
    if (rule_info(rule).contract == RuleContract::dvd_video) {
      EXPECT_TRUE(rule_info(rule).dvd_only);
    }
  }
  EXPECT_STREQ(kRuleContractNames[static_cast<int>(RuleContract::buffer_model)], "buffer-model");
  EXPECT_STREQ(kRuleContractNames[static_cast<int>(RuleContract::dvd_video)], "dvd-video");
  EXPECT_STREQ(kRuleContractNames[static_cast<int>(RuleContract::dvd_disc)], "dvd-disc");
}

TEST(RuleList, ManPageListsTheRulesInOrderUnderTheirContracts) {
  const std::string page = read_text(kRoot + "/man/pssift-check.1");
  ASSERT_FALSE(page.empty()) << "man/pssift-check.1 not found";
  const std::vector<ManRule> rules = man_rules(page);
  std::vector<std::string> names;
  for (const ManRule& r : rules) names.push_back(r.name);
  EXPECT_EQ(names, names_in_order());
  for (const ManRule& r : rules) {
    CheckRule rule;
    if (!check_rule_by_name(r.name.data(), r.name.size(), rule)) continue;
    constexpr const char* kSection[kRuleContracts] = {
        "The decoder buffer model", "The DVD-Video structure", "The DVD-Video disc"};
    EXPECT_EQ(r.section, kSection[static_cast<int>(rule_info(rule).contract)]) << r.name;
    if (!r.unit.empty()) {
      EXPECT_EQ(r.unit, check_rule_unit(rule)) << r.name;
    }
  }
}

TEST(RuleList, CompletionOffersTheRulesInOrder) {
  const std::string script = read_text(kRoot + "/completion/pssift-check");
  ASSERT_FALSE(script.empty()) << "completion/pssift-check not found";
  EXPECT_EQ(words_between(script, "local rules=", '\'', '\''), names_in_order());
}

TEST(RuleList, TimelineOrdersTheRulesAsTheCheckDoes) {
  const std::string module = read_text(kRoot + "/timeline/pssift_timeline/rules.py");
  ASSERT_FALSE(module.empty()) << "timeline/pssift_timeline/rules.py not found";
  EXPECT_EQ(words_between(module, "RULES = ", '(', ')'), names_in_order());
}

}  // namespace
