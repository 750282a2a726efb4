// The rules pssift-check judges, in one list: the decoder buffer model's and the DVD-Video
// structure's. Everything that names, orders, counts or masks rules takes them from here: the
// model and the DVD layer that report them, --ignore, the summary and the verdict, the
// violations CSV, the help text and the Python module.
//
// A rule's place in kRules is its CheckRule value (a bit of RuleMask, an index of per-rule
// counts); its order is where it comes among the rules wherever they are listed: in the summary
// and the verdict, in the help text, and between violations at one offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

enum class RuleContract : uint8_t { buffer_model, dvd_video };
inline constexpr int kRuleContracts = 2;
// "buffer-model", "dvd-video": the names of the contracts the rules come from.
inline constexpr const char* kRuleContractNames[kRuleContracts] = {"buffer-model", "dvd-video"};

enum class CheckRule : uint8_t {
  underflow,
  overflow,
  delay,
  scr_gap,
  mux_rate,
  pts_gap,
  dts_after_pts,
  framing,
  mux_rate_zero,
  dvd_pack_size,
  dvd_mux_rate,
  nav_missing,
  nav_layout,
  nav_empty,
  nav_lbn,
  nav_scr,
  vobu_ea,
  vobu_ref_ea,
  vobu_sri,
  vobu_synci,
  vobu_ptm,
  vobu_length,
  vobu_start,
  dvd_video_rate,
  dvd_gop,
  dvd_audio_number,
};

struct RuleInfo {
  CheckRule rule;         // its own value: kRules[r].rule is r
  const char* name;       // as printed: "underflow", "nav-empty", ...
  RuleContract contract;
  uint8_t order;          // 0 for the first rule listed, ...
  const char* unit;       // what the summary's amount counts: "ms late", "bytes over", ...
  bool whole;             // the amount is a count, written as an integer; else 6 decimals
  bool dvd_only;          // judged in DVD files only
};

namespace rules_detail {
using enum CheckRule;
constexpr RuleContract kModel = RuleContract::buffer_model;
constexpr RuleContract kDvd = RuleContract::dvd_video;

// rule, name, contract, order, unit, whole, dvd_only
inline constexpr RuleInfo kList[] = {
    {underflow,        "underflow",        kModel, 0,  "ms late",       false, false},
    {overflow,         "overflow",         kModel, 1,  "bytes over",    true,  false},
    {delay,            "delay",            kModel, 2,  "ms over 1 s",   false, false},
    {scr_gap,          "scr-gap",          kModel, 3,  "ms step",       false, false},
    {mux_rate,         "mux-rate",         kModel, 4,  "ms early",      false, false},
    {pts_gap,          "pts-gap",          kModel, 5,  "ms gap",        false, false},
    {dts_after_pts,    "dts-after-pts",    kModel, 6,  "ms after",      false, false},
    {framing,          "framing",          kModel, 7,  "bytes skipped", true,  false},
    {mux_rate_zero,    "mux-rate-zero",    kModel, 8,  "rate 0",        true,  false},
    {dvd_pack_size,    "dvd-pack-size",    kModel, 9,  "bytes in pack", true,  true},
    {dvd_mux_rate,     "dvd-mux-rate",     kModel, 10, "mux_rate",      true,  true},
    {nav_missing,      "nav-missing",      kDvd,   11, "packs before",  true,  true},
    {nav_layout,       "nav-layout",       kDvd,   12, "position",      true,  true},
    {nav_empty,        "nav-empty",        kDvd,   13, "empty",         true,  true},
    {nav_lbn,          "nav-lbn",          kDvd,   14, "packs off",     true,  true},
    {nav_scr,          "nav-scr",          kDvd,   15, "ms off",        false, true},
    {vobu_ea,          "vobu-ea",          kDvd,   16, "packs off",     true,  true},
    {vobu_ref_ea,      "vobu-ref-ea",      kDvd,   17, "packs off",     true,  true},
    {vobu_sri,         "vobu-sri",         kDvd,   18, "packs away",    true,  true},
    {vobu_synci,       "vobu-synci",       kDvd,   19, "packs away",    true,  true},
    {vobu_ptm,         "vobu-ptm",         kDvd,   20, "ms off",        false, true},
    {vobu_length,      "vobu-length",      kDvd,   21, "ms long",       false, true},
    {vobu_start,       "vobu-start",       kDvd,   22, "bytes before",  true,  true},
    {dvd_video_rate,   "dvd-video-rate",   kDvd,   23, "Mbit/s",        false, true},
    {dvd_gop,          "dvd-gop",          kDvd,   24, "frames",        false, true},
    {dvd_audio_number, "dvd-audio-number", kDvd,   25, "audio number",  true,  true},
};

}  // namespace rules_detail

// The list, in CheckRule order.
inline constexpr const auto& kRules = rules_detail::kList;
inline constexpr int kRuleCount = static_cast<int>(sizeof kRules / sizeof kRules[0]);

// A set of rules: bit r for CheckRule r.
using RuleMask = uint64_t;
static_assert(kRuleCount <= 64, "a RuleMask holds a bit per rule");

constexpr RuleMask rule_bit(CheckRule rule) { return RuleMask{1} << static_cast<unsigned>(rule); }
constexpr const RuleInfo& rule_info(CheckRule rule) { return kRules[static_cast<size_t>(rule)]; }

// "underflow", "scr-gap", ...
constexpr const char* check_rule_name(CheckRule rule) { return rule_info(rule).name; }
// What the amount counts: "ms late", "bytes over", ...
constexpr const char* check_rule_unit(CheckRule rule) { return rule_info(rule).unit; }
// The amount is a count (bytes, packs, a field), written as an integer; else it has 6 decimals.
constexpr bool check_rule_whole(CheckRule rule) { return rule_info(rule).whole; }
constexpr int check_rule_order(CheckRule rule) { return rule_info(rule).order; }

namespace rules_detail {

struct Ordered {
  CheckRule rule[kRuleCount];
};

constexpr Ordered in_order() {
  Ordered o{};
  for (int r = 0; r < kRuleCount; ++r) o.rule[kRules[r].order] = kRules[r].rule;
  return o;
}

constexpr bool same_text(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// Each rule in its own place, the orders 0 to kRuleCount - 1 once each, the names apart.
constexpr bool well_formed() {
  bool order_taken[kRuleCount] = {};
  for (int r = 0; r < kRuleCount; ++r) {
    if (static_cast<int>(kRules[r].rule) != r) return false;
    if (kRules[r].order >= kRuleCount || order_taken[kRules[r].order]) return false;
    order_taken[kRules[r].order] = true;
    for (int s = 0; s < r; ++s) {
      if (same_text(kRules[s].name, kRules[r].name)) return false;
    }
  }
  return true;
}

}  // namespace rules_detail

static_assert(rules_detail::well_formed(), "kRules: each rule at its value, orders, names apart");

// The rules in their order: kRulesInOrder.rule[i] is the i-th.
inline constexpr rules_detail::Ordered kRulesInOrder = rules_detail::in_order();

// The rule of that name ("underflow", "nav-empty", ...); false when there is none.
inline bool check_rule_by_name(const char* name, size_t length, CheckRule& out) {
  for (const RuleInfo& r : kRules) {
    if (std::strlen(r.name) == length && std::strncmp(r.name, name, length) == 0) {
      out = r.rule;
      return true;
    }
  }
  return false;
}
