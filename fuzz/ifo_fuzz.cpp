// libFuzzer target of the IFO tables' decoders (src/disc/ifo.h): the input is a VMGI followed by
// a VTSI, split where its first two bytes say (the rest when that lies past the end); each copy
// is judged for its identifier, decoded with its ifo-layout rows, and every rule that needs only
// the IFOs runs over the pair. Built and run by fuzz/ifo.sh; the sanitizers find the faults, the
// rows themselves are dropped.
#include <cstddef>
#include <cstdint>
#include <span>

#include "disc/ifo.h"

namespace {

void drop(void*, const DiscRow&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, static_cast<size_t>(data[0]) << 12 | static_cast<size_t>(data[1]) << 4);
  const std::span<const uint8_t> vmg_bytes(data + 2, split);
  const std::span<const uint8_t> vts_bytes(data + 2 + split, size - 2 - split);
  const DiscRowSink sink{nullptr, drop};

  ifo_judge_id(0, &vmg_bytes, nullptr, sink);
  ifo_judge_id(1, &vts_bytes, &vmg_bytes, sink);
  static Ifo vmg;
  static Ifo vts;
  vmg = Ifo{};
  vts = Ifo{};
  ifo_decode(vmg_bytes, 0, "VIDEO_TS.IFO", vmg, sink);
  ifo_decode(vts_bytes, 1, "VTS_01_0.IFO", vts, sink);
  const Ifo* sets[1] = {&vts};
  ifo_judge_title(vmg, 1, sets, sink);
  ifo_judge_atrt(vmg, 1, sets, sink);
  for (const Ifo* ifo : {&vmg, &vts}) {
    ifo_judge_program_map(*ifo, sink);
    ifo_judge_time_bcd(*ifo, sink);
    ifo_judge_attr_subpicture(*ifo, IfoDomain::menu, sink);
    IfoAudioPresent present;
    present.coding[0] = IfoStreamCoding::ac3;
    ifo_judge_attr_audio(*ifo, IfoDomain::menu, &present, sink);
  }
  ifo_judge_ptt(vts, sink);
  const bool measured[4] = {true, true, false, true};
  ifo_judge_tmap(vts, measured, sink);
  ifo_judge_attr_audio(vts, IfoDomain::title, nullptr, sink);
  ifo_judge_attr_subpicture(vts, IfoDomain::title, sink);
  return 0;
}
