// A tool for the tests: the decoders' walk over files read one after another as one stream,
// as the programs that keep records walk it. Prints one line with the packs, packets and
// payload bytes seen, a checksum of those bytes and where the stream ended; a fatal condition
// prints its message (on standard output) and ends with exit status 1.
//   pssift_walk_files FILE...
#include <cinttypes>
#include <cstdio>

#include "driver/driver.h"

namespace {

AnalysisState g_state;  // holds the 1 MiB input block, so not on the stack

struct Seen {
  uint64_t packs = 0;
  uint64_t packets = 0;
  uint64_t payload_bytes = 0;
  uint64_t sum = 0;
};

void on_pack(void* context, const AnalysisState&) { static_cast<Seen*>(context)->packs += 1; }
void on_system_header(void*, const AnalysisState&) {}
void on_packet(void* context, const AnalysisState&) { static_cast<Seen*>(context)->packets += 1; }
void on_payload(void* context, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& seen = *static_cast<Seen*>(context);
  seen.payload_bytes += size;
  for (size_t i = 0; i < size; ++i) seen.sum = seen.sum * 31 + data[i];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: pssift_walk_files FILE...\n", stderr);
    return 2;
  }
  Seen seen;
  const Observer observer{&seen, on_pack, on_system_header, on_packet, on_payload};
  g_state.verbose_level = 0;
  g_state.observer = &observer;
  const uint32_t first = open_stream_files(g_state, argv + 1, argc - 1);
  walk_stream(g_state, first);
  std::printf("packs %" PRIu64 ", packets %" PRIu64 ", payload %" PRIu64 " bytes, sum %016" PRIx64
              ", end at byte %" PRIu64 "\n",
              seen.packs, seen.packets, seen.payload_bytes, seen.sum, bit_position(g_state.reader) >> 3);
  close_input(g_state.reader);
  return 0;
}
