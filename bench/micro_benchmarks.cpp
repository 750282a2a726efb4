// Micro-benchmarks of the hot paths: field reads and skips of the bit reader, the level-1
// payload scans, and the report's number formatting.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bitstream/bit_reader.h"
#include "payload/pattern_scan.h"
#include "payload/payload.h"
#include "report/output.h"
#include "state/analysis_state.h"

namespace {

// A file of `size` bytes made by `fill`, opened in a fresh state whose output is dropped.
struct Fixture {
  // The state is on the heap because the reader it holds has a buffer of a whole block (1 MiB),
  // too large for a benchmark's stack frame.
  std::unique_ptr<AnalysisState> state = std::make_unique<AnalysisState>();
  std::string path;

  template <typename Fill>
  Fixture(size_t size, Fill fill) {
    // mkstemp replaces the six X with a unique name and creates the file; the descriptor is closed
    // at once because the bytes are written again through fopen by that name.
    char name[] = "/tmp/pssift-bench-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    path = name;
    std::vector<uint8_t> bytes(size);
    fill(bytes);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    reopen();
  }
  ~Fixture() {
    close_input(state->reader);
    std::remove(path.c_str());
  }
  // Each reopen starts the reader again at the first bit of the file. It drops the report text of
  // the open, so that a benchmark measures only its own output.
  void reopen() {
    close_input(state->reader);
    // The reset puts the indices, at_end and the source back to their defaults before the file is
    // opened again.
    state->reader = BitReader{};
    open_input(state->reader, path.c_str(), state->out);
    state->out.length = 0;
  }
};

void random_bytes(std::vector<uint8_t>& bytes) {
  // The fixed seed gives every run and every benchmark the same bytes.
  std::mt19937 random(7);
  for (auto& b : bytes) b = static_cast<uint8_t>(random());
}

// The file is eight blocks of kBlockSize, so the reads cross block ends and refills as they do on
// real input.
constexpr size_t kFileSize = 8 * 1048576;

void BM_GetBits(benchmark::State& s) {
  const int width = static_cast<int>(s.range(0));
  Fixture f(kFileSize, random_bytes);
  BitReader& r = f.state->reader;
  uint64_t sum = 0;
  for (auto _ : s) {
    // Each iteration makes 1024 reads, which spreads the loop's own cost. The sum keeps the reads
    // from being optimised away. At width 32 an iteration takes 4096 bytes, so the 8 MiB file
    // lasts 2048 iterations.
    for (int i = 0; i < 1024; ++i) sum += get_bits(r, width);
    // Past the end every read is 0 without touching the buffer, so the file is reopened to keep
    // measuring real reads; the reopen is timed with that iteration.
    if (at_end(r)) f.reopen();
  }
  benchmark::DoNotOptimize(sum);
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()) * 1024);
}
BENCHMARK(BM_GetBits)->Arg(1)->Arg(3)->Arg(8)->Arg(15)->Arg(22)->Arg(32);

void BM_SkipBytes(benchmark::State& s) {
  Fixture f(kFileSize, random_bytes);
  BitReader& r = f.state->reader;
  for (auto _ : s) {
    // 2025 does not divide the block size, so about one skip in 518 (1048576 / 2025) crosses a
    // block end and takes the exact path.
    skip_bytes(r, 2025);
    if (at_end(r)) f.reopen();
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 2025);
}
BENCHMARK(BM_SkipBytes);

// scan_payload at level 1 over 2025-byte payloads of random data: video (0xE0) and audio (0xC0),
// on each scan path of the build (the second argument, a ScanPath) that this processor runs.
void BM_ScanPayload(benchmark::State& s) {
  const auto stream_id = static_cast<uint8_t>(s.range(0));
  const auto path = static_cast<ScanPath>(s.range(1));
  // The AVX2 case is registered on SSE2 builds whatever the processor, so it is skipped at run
  // time where it cannot execute.
  if (path == ScanPath::avx2 && fastest_scan_path() != ScanPath::avx2) {
    s.SkipWithError("no AVX2 on this processor");
    return;
  }
  s.SetLabel(scan_path_name(path));
  Fixture f(kFileSize, random_bytes);
  AnalysisState& state = *f.state;
  state.verbose_level = 1;
  state.scan_path = path;
  for (auto _ : s) {
    scan_payload(state, stream_id, 2025);
    // Level 1 writes report text on each scan; emptying it each iteration keeps the buffer from
    // filling.
    state.out.length = 0;
    if (at_end(state.reader)) f.reopen();
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 2025);
}
// Portable always runs, then the build's baseline when it differs, then AVX2 only on an SSE2
// baseline. An SSE2 build thus gets 3 paths for each of the 2 stream ids: 6 cases.
void scan_paths(benchmark::internal::Benchmark* b) {
  for (const int64_t stream_id : {0xE0, 0xC0}) {
    b->Args({stream_id, static_cast<int64_t>(ScanPath::portable)});
    if (kBaselineScanPath == ScanPath::portable) continue;
    b->Args({stream_id, static_cast<int64_t>(kBaselineScanPath)});
    if (kBaselineScanPath == ScanPath::sse2) {
      b->Args({stream_id, static_cast<int64_t>(ScanPath::avx2)});
    }
  }
}
BENCHMARK(BM_ScanPayload)->Apply(scan_paths);

// The pattern searches alone over 64 KiB of random data in memory (held in the caches), with
// the same arguments: what each path costs per byte when reading is not the limit.
void BM_FindPatterns(benchmark::State& s) {
  const bool video = s.range(0) == 0xE0;
  const auto path = static_cast<ScanPath>(s.range(1));
  if (path == ScanPath::avx2 && fastest_scan_path() != ScanPath::avx2) {
    s.SkipWithError("no AVX2 on this processor");
    return;
  }
  s.SetLabel(scan_path_name(path));
  std::vector<uint8_t> bytes(65536 + 2);
  random_bytes(bytes);
  const auto n = static_cast<int32_t>(bytes.size() - 2);
  int32_t hits[kScanHits];
  int64_t found = 0;
  for (auto _ : s) {
    int32_t from = 0;
    // One call stops once it has kScanHits hits, and it moves `from` past what it searched; the
    // loop calls again until all n bytes are covered.
    while (from < n) {
      found += video ? find_start_code_prefixes(path, bytes.data(), from, n, hits, &from)
                     : find_syncword_candidates(path, bytes.data(), from, n, hits, &from);
    }
  }
  benchmark::DoNotOptimize(found);
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * n);
}
BENCHMARK(BM_FindPatterns)->Apply(scan_paths);

void BM_FormatMillis(benchmark::State& s) {
  auto out = std::make_unique<Output>();
  std::mt19937_64 random(11);
  // Random 33-bit tick counts, each times 1/90, give milliseconds of a 90 kHz clock. The largest,
  // 8589934591 ticks, is about 95443717.68 ms.
  const long double per90 = static_cast<long double>(1.0 / 90.0);
  for (auto _ : s) {
    out_millis(*out, static_cast<long double>(random() & ((uint64_t{1} << 33) - 1)) * per90);
    // The buffer is emptied once it passes half of kOutputSize, so appending never reaches its
    // end.
    if (out->length > kOutputSize / 2) out->length = 0;
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}
BENCHMARK(BM_FormatMillis);

void BM_FormatLine(benchmark::State& s) {
  auto out = std::make_unique<Output>();
  static constexpr LineFormat kLine = "  PES_header_data_length = %d\n";
  int value = 0;
  for (auto _ : s) {
    // Masking with 255 keeps the values from 0 to 255, so they print with one to three digits.
    out_line(*out, kLine, value++ & 255);
    if (out->length > kOutputSize / 2) out->length = 0;
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}
BENCHMARK(BM_FormatLine);

void BM_FormatRuntimeText(benchmark::State& s) {
  auto out = std::make_unique<Output>();
  int value = 0;
  for (auto _ : s) {
    // The format string is only known at run time here, unlike the LineFormat constant above.
    out_format(*out, "    substream id = 0x%02X  ", value++ & 255);
    if (out->length > kOutputSize / 2) out->length = 0;
  }
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations()));
}
BENCHMARK(BM_FormatRuntimeText);

}  // namespace

BENCHMARK_MAIN();
