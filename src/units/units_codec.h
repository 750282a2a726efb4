// The few header fields the framers need from each kind of elementary stream: where a frame
// begins, how long it is and how long it plays.
#pragma once

#include <cstdint>

#include "units/units.h"

// A valid audio frame header.
struct SyncHeader {
  uint32_t length = 0;   // bytes; 0 for a free-format MPEG audio frame
  uint32_t samples = 0;  // per frame
  uint32_t rate = 0;     // sampling frequency in Hz
};

// Bytes each header needs, from its sync word on.
constexpr uint32_t kMpaHeaderBytes = 4;
constexpr uint32_t kAc3HeaderBytes = 5;
constexpr uint32_t kDtsHeaderBytes = 9;

// Each reads exactly its header's bytes and tells whether they begin a valid frame.
bool units_mpa_header(const uint8_t* h, SyncHeader& out);
bool units_ac3_header(const uint8_t* h, SyncHeader& out);
bool units_dts_header(const uint8_t* h, SyncHeader& out);

// The AC3 frame size in 16-bit words for fscod 0-2 and frmsizecod 0-37; 0 outside them.
uint32_t units_ac3_frame_words(uint32_t fscod, uint32_t frmsizecod);

// DVD LPCM: the frame of 1/600 s in bytes from the header byte that holds quantization,
// sampling frequency and channels (the sixth byte of the substream header); 0 if invalid.
uint32_t units_lpcm_frame_size(uint8_t format);

// The frame period in 27 MHz ticks for a frame_rate_code with the MPEG-2 frame rate extension
// (n and d 0 for MPEG-1); false for a code that names no rate.
bool units_video_frame_period(uint8_t frame_rate_code, uint8_t ext_n, uint8_t ext_d, Ticks& out);

// samples / rate seconds in 27 MHz ticks.
Ticks units_audio_duration(uint32_t samples, uint32_t rate);
