// The analysis driver: start-up and the start-code dispatch loop.
#pragma once

#include <cstdint>

#include "state/analysis_state.h"

inline constexpr uint32_t kPackStartCode = 0x000001BA;
inline constexpr uint32_t kSystemHeaderStartCode = 0x000001BB;
inline constexpr uint32_t kProgramEndCode = 0x000001B9;

// Parses a verbose level the way "%d" reads one, clamped to 1..4; 1 when no number is there.
int32_t parse_verbose_level(const char* text);

// True when the lower-cased path contains ".vob".
bool path_is_vob(const char* path);

// Chooses the scan path (the processor and PSSIFT_SIMD), opens path (fatal when it cannot be
// opened or read), sets is_vob, skips to the first pack start code (fatal when there is none)
// and decides MPEG-1 or MPEG-2 from it. Prints nothing itself. Returns the pack start code to
// dispatch first.
uint32_t open_stream(AnalysisState& state, const char* path);

// open_stream over several files read one after another as one stream (see source/source.h):
// all are opened first, and a file that cannot be opened or read is named in the message.
// is_vob is decided by the first file's path, and state.path is the first file's path (the
// first-pack message names it). The path texts must outlive the run.
uint32_t open_stream_files(AnalysisState& state, const char* const* paths, int count);

// The same over parts that may be extents of files (an offset and a length inside a file).
uint32_t open_stream_parts(AnalysisState& state, const SourcePartSpec* parts, int count);

// Banner, usage, verbose_level, then open_stream (scan path, input, is_vob, the first pack and
// the MPEG-1/MPEG-2 decision) and the stream-type line.
// Returns the pack start code to dispatch first; ends the program on failure.
uint32_t start_up(AnalysisState& state, int argc, char** argv);

// Walks the file from start code to start code, dispatching each element, until the program
// end code or the end of the data. With an observer installed, it also notes each element's
// offset in the records and begins each packet's record; without one, the loop does neither.
void walk_stream(AnalysisState& state, uint32_t first_code);

// One step of walk_stream: decodes the element whose start code is code (or finds the next
// start code after bytes that are not one) and reads the next code into code. False when the
// walk has ended; a reader that stops between steps goes on where it stopped.
bool walk_step(AnalysisState& state, uint32_t& code);

// walk_stream, then prints the last map text and the
// summary, closes the input and returns the exit status (0).
int run_analysis(AnalysisState& state, uint32_t first_code);
