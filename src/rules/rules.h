// The rules pssift-check judges, in one list: the DVD-Video disc's (its IFO tables held against
// its files and VOBs, judged on a disc only), the decoder buffer model's and the DVD-Video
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

enum class RuleContract : uint8_t { buffer_model, dvd_video, dvd_disc };
inline constexpr int kRuleContracts = 3;
// "buffer-model", "dvd-video", "dvd-disc": the names of the contracts the rules come from.
inline constexpr const char* kRuleContractNames[kRuleContracts] = {"buffer-model", "dvd-video",
                                                                   "dvd-disc"};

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
  // The disc's: listed first, numbered after the others so that a file's rules keep their values.
  ifo_files,
  ifo_bup,
  ifo_id,
  ifo_vob_size,
  ifo_layout,
  ifo_set_size,
  ifo_image,
  ifo_title,
  ifo_ptt,
  ifo_atrt,
  ifo_program_map,
  ifo_time_bcd,
  ifo_admap,
  ifo_cell_adt,
  ifo_cell_addr,
  ifo_cell_time,
  ifo_pgc_time,
  ifo_tmap,
  ifo_attr,
  ifo_nav_lbn,
};

struct RuleInfo {
  CheckRule rule;         // its own value: kRules[r].rule is r
  const char* name;       // as printed: "underflow", "nav-empty", ...
  RuleContract contract;
  uint8_t order;          // 0 for the first rule listed, ...
  const char* unit;       // what the summary's amount counts: "ms late", "bytes over", ...
  bool whole;             // the amount is a count, written as an integer; else 6 decimals
  bool dvd_only;          // judged in DVD files only (the disc's: on a disc only)
};

namespace rules_detail {
using enum CheckRule;
constexpr RuleContract kModel = RuleContract::buffer_model;
constexpr RuleContract kDvd = RuleContract::dvd_video;
constexpr RuleContract kDisc = RuleContract::dvd_disc;

// rule, name, contract, order, unit, whole, dvd_only
inline constexpr RuleInfo kList[] = {
    {underflow,          "underflow",         kModel, 20,  "ms late",       false, false},
    {overflow,           "overflow",          kModel, 21,  "bytes over",    true,  false},
    {delay,              "delay",             kModel, 22,  "ms over 1 s",   false, false},
    {scr_gap,            "scr-gap",           kModel, 23,  "ms step",       false, false},
    {mux_rate,           "mux-rate",          kModel, 24,  "ms early",      false, false},
    {pts_gap,            "pts-gap",           kModel, 25,  "ms gap",        false, false},
    {dts_after_pts,      "dts-after-pts",     kModel, 26,  "ms after",      false, false},
    {framing,            "framing",           kModel, 27,  "bytes skipped", true,  false},
    {mux_rate_zero,      "mux-rate-zero",     kModel, 28,  "rate 0",        true,  false},
    {dvd_pack_size,      "dvd-pack-size",     kModel, 29,  "bytes in pack", true,  true},
    {dvd_mux_rate,       "dvd-mux-rate",      kModel, 30,  "mux_rate",      true,  true},
    {nav_missing,        "nav-missing",       kDvd,   31,  "packs before",  true,  true},
    {nav_layout,         "nav-layout",        kDvd,   32,  "position",      true,  true},
    {nav_empty,          "nav-empty",         kDvd,   33,  "empty",         true,  true},
    {nav_lbn,            "nav-lbn",           kDvd,   34,  "packs off",     true,  true},
    {nav_scr,            "nav-scr",           kDvd,   35,  "ms off",        false, true},
    {vobu_ea,            "vobu-ea",           kDvd,   36,  "packs off",     true,  true},
    {vobu_ref_ea,        "vobu-ref-ea",       kDvd,   37,  "packs off",     true,  true},
    {vobu_sri,           "vobu-sri",          kDvd,   38,  "packs away",    true,  true},
    {vobu_synci,         "vobu-synci",        kDvd,   39,  "packs away",    true,  true},
    {vobu_ptm,           "vobu-ptm",          kDvd,   40,  "ms off",        false, true},
    {vobu_length,        "vobu-length",       kDvd,   41,  "ms long",       false, true},
    {vobu_start,         "vobu-start",        kDvd,   42,  "bytes before",  true,  true},
    {dvd_video_rate,     "dvd-video-rate",    kDvd,   43,  "Mbit/s",        false, true},
    {dvd_gop,            "dvd-gop",           kDvd,   44,  "frames",        false, true},
    {dvd_audio_number,   "dvd-audio-number",  kDvd,   45,  "audio number",  true,  true},
    {ifo_files,          "ifo-files",         kDisc,  0,   "file",          true,  true},
    {ifo_bup,            "ifo-bup",           kDisc,  1,   "byte offset",   true,  true},
    {ifo_id,             "ifo-id",            kDisc,  2,   "bytes",         true,  true},
    {ifo_vob_size,       "ifo-vob-size",      kDisc,  3,   "bytes",         true,  true},
    {ifo_layout,         "ifo-layout",        kDisc,  4,   "field",         true,  true},
    {ifo_set_size,       "ifo-set-size",      kDisc,  5,   "sectors off",   true,  true},
    {ifo_image,          "ifo-image",         kDisc,  6,   "sectors off",   true,  true},
    {ifo_title,          "ifo-title",         kDisc,  7,   "field",         true,  true},
    {ifo_ptt,            "ifo-ptt",           kDisc,  8,   "field",         true,  true},
    {ifo_atrt,           "ifo-atrt",          kDisc,  9,   "field",         true,  true},
    {ifo_program_map,    "ifo-program-map",   kDisc,  10,  "field",         true,  true},
    {ifo_time_bcd,       "ifo-time-bcd",      kDisc,  11,  "time bytes",    true,  true},
    {ifo_admap,          "ifo-admap",         kDisc,  12,  "sector",        true,  true},
    {ifo_cell_adt,       "ifo-cell-adt",      kDisc,  13,  "sectors off",   true,  true},
    {ifo_cell_addr,      "ifo-cell-addr",     kDisc,  14,  "sectors off",   true,  true},
    {ifo_cell_time,      "ifo-cell-time",     kDisc,  15,  "ms off",        false, true},
    {ifo_pgc_time,       "ifo-pgc-time",      kDisc,  16,  "ms off",        false, true},
    {ifo_tmap,           "ifo-tmap",          kDisc,  17,  "sectors off",   true,  true},
    {ifo_attr,           "ifo-attr",          kDisc,  18,  "field",         true,  true},
    {ifo_nav_lbn,        "ifo-nav-lbn",       kDisc,  19,  "sectors off",   true,  true},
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
