// The IFOs read and decoded, a VOBS's reading set up for the gatherer (see run_read.h).
#include "disc/run_read.h"

#include <cstdio>
#include <span>
#include <vector>

#include "state/analysis_state.h"

namespace {

// Reads a present file whole; absent: empty and false. A read that fails: *failed_read.
bool read_whole(const DiscFiles& files, const DiscFile& file, std::vector<uint8_t>& out,
                bool* failed_read, char* failed, size_t capacity) {
  // A file that is absent leaves out empty and returns false without touching *failed_read.
  out.clear();
  if (!file.present) return false;
  // The path is written before any read, so a failure below already has its path in failed. When
  // disc_file_path fails, the bare file name is used instead.
  if (!disc_file_path(files, file, failed, capacity)) std::snprintf(failed, capacity, "%s", file.name);
  // A file larger than kDiscIfoMaxBytes counts as a failed read and is not read at all.
  if (file.size > kDiscIfoMaxBytes) {
    *failed_read = true;
    return false;
  }
  out.resize(static_cast<size_t>(file.size));
  uint64_t size = 0;
  const DiscRead r = disc_read_whole(files, file, out.data(), out.size(), &size);
  // A short read also counts as a failure. *failed_read is never cleared here, so the caller must
  // stop at the first failure.
  if (r != DiscRead::kRead || size != file.size) *failed_read = true;
  return !*failed_read;
}

}  // namespace

bool disc_read_set(const DiscFiles& files, int vts, Ifo& ifo, const DiscRowSink& sink,
                   bool* from_bup, bool* unreadable, char* failed, size_t failed_capacity) {
  *unreadable = false;
  *from_bup = false;
  const DiscSet& set = disc_set(files, vts);
  std::vector<uint8_t> ifo_bytes;
  std::vector<uint8_t> bup_bytes;
  const bool has_ifo =
      read_whole(files, set.file[kDiscSlotIfo], ifo_bytes, unreadable, failed, failed_capacity);
  // Stopping before the BUP keeps the IFO's path in failed.
  if (*unreadable) return false;
  const bool has_bup =
      read_whole(files, set.file[kDiscSlotBup], bup_bytes, unreadable, failed, failed_capacity);
  if (*unreadable) return false;
  const std::span<const uint8_t> ifo_span(ifo_bytes);
  const std::span<const uint8_t> bup_span(bup_bytes);
  // ifo_judge_id picks the copy to decode; an absent file is passed as null.
  const IfoCopy copy =
      ifo_judge_id(vts, has_ifo ? &ifo_span : nullptr, has_bup ? &bup_span : nullptr, sink);
  if (copy == IfoCopy::none) return false;
  char name[16];
  ifo_file_name(vts, copy == IfoCopy::bup, name);
  ifo_decode(copy == IfoCopy::ifo ? ifo_span : bup_span, vts, name, ifo, sink);
  *from_bup = copy == IfoCopy::bup;
  return true;
}

void disc_gather_reading(const DiscVobs& vobs, VobsGather& gather, Observer& also,
                         ReaderOptions& reading) {
  // The gatherer is told of every packet record and every payload span the reader observes,
  // through these two callbacks.
  also = Observer{&gather, nullptr, nullptr,
                  [](void* c, const AnalysisState& state) {
                    vobs_packet(*static_cast<VobsGather*>(c), state.records.packet);
                  },
                  [](void* c, const AnalysisState&, const uint8_t* data, size_t size) {
                    vobs_payload(*static_cast<VobsGather*>(c), data, size);
                  }};
  reading.parts = vobs.part;
  reading.part_count = vobs.count;
  // Only the summary's head is printed and errno texts stay out of messages; the check is on, so
  // its rules run during the walk.
  reading.summary_head_only = true;
  reading.errno_messages = false;
  reading.check = true;
  reading.also = &also;
  reading.nav_row = [](void* c, const DvdNavRow& row) {
    vobs_nav_row(*static_cast<VobsGather*>(c), row);
  };
  reading.nav_context = &gather;
}
