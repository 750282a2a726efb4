// What the reader tells after the reading with the check: pssift-check's summary and each
// stream's line of it (see reader.h).
#include <cstdint>

#include "check/program.h"
#include "reader/reader_state.h"

// Returns -1 both when there is no model and when the reading is not yet finished, so no summary
// is printed part way through a walk; otherwise it returns print_check_summary's exit status.
int reader_print_summary(const Reader& rd, std::FILE* out) {
  if (rd.model == nullptr || !rd.finished) return -1;
  return print_check_summary(out, *rd.model, rd.info);
}

const char* const kReaderStreamFieldNames[kReaderStreamFields] = {
    "stream", "buffer", "units", "inferred", "untimed", "peak", "peak%", "pack",
    "min_slack_ms", "unit"};

bool reader_stream_lines(const Reader& rd, void* context,
                         void (*line)(void* context, const ReaderStreamLine& line)) {
  if (rd.model == nullptr || !rd.finished) return false;
  const CheckState& st = *rd.model;
  // Streams never seen in the data are skipped, so a caller gets lines only for streams that
  // occurred.
  for (const CheckStream& s : st.streams) {
    if (!s.seen) continue;
    CheckStreamLine text;
    check_stream_line(st, s, text);
    ReaderStreamLine l;
    const char* fields[kReaderStreamFields] = {text.stream,  text.buffer,       text.units,
                                               text.inferred, text.untimed,     text.peak,
                                               text.peak_percent, text.pack,    text.min_slack_ms,
                                               text.unit};
    for (int i = 0; i < kReaderStreamFields; ++i) l.fields[i] = fields[i];
    for (int i = 0; i < kRuleCount; ++i) {
      // The counts are indexed by the rule's own value, but broken is indexed by its position in
      // kRulesInOrder, so broken[i] matches reader_rule_name(i).
      l.broken[i] = s.counts[static_cast<size_t>(kRulesInOrder.rule[i])];
    }
    line(context, l);
  }
  return true;
}

int reader_rule_count() { return kRuleCount; }
const char* reader_rule_name(int rule) {
  // An index outside 0..kRuleCount-1 gives an empty name instead of reading past the table.
  return rule >= 0 && rule < kRuleCount ? check_rule_name(kRulesInOrder.rule[rule]) : "";
}
