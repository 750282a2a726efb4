// What the decoders decoded of the latest elements, for the programs that read the stream as
// data (psSIFT's report does not use them), and the observer those programs install.
//
// The decoders fill the records only while an observer is installed, and call it once per
// pack header, once per system header, once per packet (when its header has been read, before
// its payload) and once per span of a packet's payload that enters a decoder buffer: the
// payload of every packet with a packet header, padding excepted.
#pragma once

#include <cstddef>
#include <cstdint>

struct AnalysisState;

struct PackRecord {
  uint64_t number = 0;    // from 0, as "PACK #n"
  uint64_t offset = 0;    // of the pack start code in the file
  uint64_t scr = 0;       // 27 MHz: MPEG-2 base x 300 + extension, MPEG-1 SCR x 300
  uint32_t mux_rate = 0;  // the field, in units of 50 bytes per second
};

// The P-STD buffer bounds of the latest system header, by stream_id (0xB8 and 0xB9 are the
// wildcards for all audio and all video streams), in bytes; has_bound tells where one is given
// (a bound may be 0).
struct SystemHeaderRecord {
  uint64_t offset = 0;
  uint32_t bound_bytes[256] = {};
  bool has_bound[256] = {};
};

struct PacketRecord {
  uint64_t number = 0;  // from 0 over all streams, in file order
  uint64_t offset = 0;  // of the packet start code
  uint8_t stream_id = 0;
  uint16_t packet_length = 0;
  bool has_pts = false;
  bool has_dts = false;
  bool has_buffer_size = false;
  bool has_substream = false;  // a DVD private stream 1 packet with a payload
  uint8_t substream = 0;
  uint64_t pts = 0;  // 33 bits, 90 kHz
  uint64_t dts = 0;
  uint32_t buffer_size = 0;     // P-STD buffer size in bytes, scale applied
  uint64_t payload_offset = 0;  // the bytes after the packet header
  int64_t payload_size = 0;     // as the header declares them; the file may end sooner
  bool complete = false;        // its payload has been read to the end
};

struct Observer {
  void* context = nullptr;
  void (*pack)(void* context, const AnalysisState& state) = nullptr;
  void (*system_header)(void* context, const AnalysisState& state) = nullptr;
  void (*packet)(void* context, const AnalysisState& state) = nullptr;
  void (*payload)(void* context, const AnalysisState& state, const uint8_t* data,
                  size_t size) = nullptr;
};

struct Records {
  uint64_t element_offset = 0;  // of the start code of the element being decoded
  uint64_t packet_count = 0;
  PackRecord pack;
  SystemHeaderRecord system_header;
  PacketRecord packet;
};
