// The gatherer on dvdauthor's VOB files, fed by psSIFT's own walk as a disc's VOBS is read:
// the observer's packets and payload spans, and the DVD layer's NAV rows. The same VOB cut in
// two files measures the same; a VOB whose sequence headers say 16:9 held against attributes
// saying 4:3 breaks ifo-attr (d).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "disc/vobs_fixture.h"
#include "driver/driver.h"
#include "reader/reader.h"
#include "dvd/dvd.h"
#include "source/source.h"
#include "state/analysis_state.h"
#include "support/temp_files.h"

namespace {

// Runs the gatherer over real VOB files in the same walk a disc check makes. The stream reader's
// observer hooks send packs, packets and payload to the DVD layer and the gatherer, and the DVD
// layer's NAV rows go back to the gatherer. walk builds that chain for a list of files read as one
// VOBS and leaves the source open so rules can map a byte position back to a file; close must
// follow. The tests cover NAV packs, sequence headers and streams, splitting a VOB into two files,
// and rule rows naming the right file and offset, both through walk and through the reader's own
// hooks.
const std::string kStreams = std::string(PSSIFT_TEST_DATA) + "/../dvd/streams/";
const std::string kData = std::string(PSSIFT_TEST_DATA) + "/../dvd/data/";

// Holds what a walk leaves behind: the gatherer's result, the state whose source is still open,
// and the paths whose c_str pointers the source was given.
struct Walk {
  VobsGather gather;
  DvdState* dvd = nullptr;
  std::unique_ptr<AnalysisState> state;
  std::vector<std::string> paths;  // the source names its parts by these texts
};

void on_pack(void* c, const AnalysisState& state) {
  auto& w = *static_cast<Walk*>(c);
  const PackRecord& p = state.records.pack;
  // The SCR is split into its base (divided by 300) and its extension (remainder of 300).
  dvd_pack(*w.dvd, DvdPack{p.number, p.offset, p.scr / 300, static_cast<uint32_t>(p.scr % 300),
                           p.mux_rate, state.is_mpeg2});
}

void on_packet(void* c, const AnalysisState& state) {
  auto& w = *static_cast<Walk*>(c);
  const PacketRecord& p = state.records.packet;
  dvd_packet(*w.dvd, DvdPacket{p.number, p.offset, p.stream_id, p.has_substream, p.substream,
                               p.payload_offset, p.payload_size, p.has_pts, p.has_dts, p.pts,
                               p.dts});
  // Each packet goes to the DVD layer first, then to the gatherer.
  vobs_packet(w.gather, p);
}

void on_payload(void* c, const AnalysisState&, const uint8_t* data, size_t size) {
  auto& w = *static_cast<Walk*>(c);
  dvd_data(*w.dvd, data, size);
  vobs_payload(w.gather, data, size);
}

// Walks the files as one VOBS; the source stays open for the way back to the files.
std::unique_ptr<Walk> walk(const std::vector<std::string>& paths) {
  auto w = std::make_unique<Walk>();
  vobs_gather_start(w->gather);
  DvdCallbacks cb;
  cb.context = w.get();
  cb.nav_row = [](void* c, const DvdNavRow& row) { vobs_nav_row(static_cast<Walk*>(c)->gather, row); };
  // read_at dereferences w->state, which is created below; that is still before walk_stream, the
  // first point where any callback can run.
  cb.read_at = [](void* c, uint64_t offset, uint8_t* buf, size_t n) {
    return source_read_at(static_cast<Walk*>(c)->state->reader.source, offset, buf, n);
  };
  w->dvd = dvd_create(cb, true);
  // One static observer serves every walk. Its context is reset to the current Walk on each call,
  // which works because each walk finishes before walk returns. The third hook does nothing.
  static Observer observer{nullptr, on_pack, [](void*, const AnalysisState&) {}, on_packet,
                           on_payload};
  observer.context = w.get();
  w->state = std::make_unique<AnalysisState>();
  w->state->verbose_level = 0;
  w->state->observer = &observer;
  w->paths = paths;
  std::vector<const char*> names;
  // The names point into w->paths rather than into the argument, so they stay valid for as long as
  // the Walk lives.
  for (const std::string& p : w->paths) names.push_back(p.c_str());
  const uint32_t first = open_stream_files(*w->state, names.data(), static_cast<int>(names.size()));
  walk_stream(*w->state, first);
  // The reader's bit position after the walk, converted to bytes, is where the data stopped.
  const uint64_t end = bit_position(w->state->reader) >> 3;
  // The DVD layer is ended and freed before vobs_end, and w->dvd is cleared so nothing later
  // reaches the freed state.
  dvd_end(*w->dvd, end);
  dvd_destroy(w->dvd);
  w->dvd = nullptr;
  uint64_t bytes = 0;
  // The byte count is the sum of the file sizes, each read as the position of a stream opened at
  // its end.
  for (const std::string& p : paths) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    bytes += static_cast<uint64_t>(in.tellg());
  }
  vobs_end(w->gather, end, bytes);
  return w;
}

// Closes the source that walk left open; locate_of and vobs_locate_in_source depend on it until
// then.
void close(Walk& w) { close_input(w.state->reader); }

VobsLocate locate_of(Walk& w) {
  return VobsLocate{&w.state->reader.source, vobs_locate_in_source};
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool same_header(const VobsSequence& a, const VobsSequence& b) {
  return a.seen == b.seen && a.offset == b.offset && a.horizontal == b.horizontal &&
         a.vertical == b.vertical && a.aspect == b.aspect &&
         a.frame_rate_code == b.frame_rate_code && a.mpeg2 == b.mpeg2;
}

// Compares everything the gatherer measures: each NAV field, the sector count, the first decoded
// offset, each sequence-header slot by MPEG version, rate, aspect and size, and each of the 8
// audio and 32 subpicture streams.
void expect_same(const VobsMeasure& a, const VobsMeasure& b) {
  ASSERT_EQ(a.navs.size(), b.navs.size());
  for (size_t i = 0; i < a.navs.size(); ++i) {
    EXPECT_EQ(a.navs[i].sector, b.navs[i].sector) << i;
    EXPECT_EQ(a.navs[i].s_ptm, b.navs[i].s_ptm) << i;
    EXPECT_EQ(a.navs[i].e_ptm, b.navs[i].e_ptm) << i;
    EXPECT_EQ(a.navs[i].lbn, b.navs[i].lbn) << i;
    EXPECT_EQ(a.navs[i].vob_idn, b.navs[i].vob_idn) << i;
    EXPECT_EQ(a.navs[i].c_idn, b.navs[i].c_idn) << i;
    EXPECT_EQ(a.navs[i].decoded, b.navs[i].decoded) << i;
  }
  EXPECT_EQ(a.sectors, b.sectors);
  EXPECT_EQ(a.has_first_decoded, b.has_first_decoded);
  EXPECT_EQ(a.first_decoded_offset, b.first_decoded_offset);
  EXPECT_EQ(a.video.headers, b.video.headers);
  for (int k = 0; k < 2; ++k) EXPECT_TRUE(same_header(a.video.by_mpeg[k], b.video.by_mpeg[k]));
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(same_header(a.video.by_rate[k], b.video.by_rate[k])) << k;
    EXPECT_TRUE(same_header(a.video.by_aspect[k], b.video.by_aspect[k])) << k;
  }
  for (int s = 0; s < 2; ++s) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_TRUE(same_header(a.video.by_size[s][r], b.video.by_size[s][r])) << s << r;
    }
  }
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(a.streams.audio[n], b.streams.audio[n]) << n;
    EXPECT_EQ(a.streams.audio_coding[n], b.streams.audio_coding[n]) << n;
    EXPECT_EQ(a.streams.audio_offset[n], b.streams.audio_offset[n]) << n;
  }
  for (int n = 0; n < 32; ++n) EXPECT_EQ(a.streams.subpicture[n], b.streams.subpicture[n]) << n;
}

// The attributes of a PAL MPEG-2 title of 352 x 288 at aspect 4:3, one MPEG audio stream.
VobsDomainIfo pal_cif_domain() {
  VobsDomainIfo d = vobs_test::title_domain();
  d.attributes.read = true;
  d.attributes.video[0] = 0x40 | 0x10;  // MPEG-2, PAL, 4:3
  d.attributes.video[1] = 0x0C;         // 352 x 288
  // These offsets are what rows for each attribute report; CodingsAndSubpictures expects 0x254 for
  // the subpicture count.
  d.attributes.video_offset = 0x200;
  d.attributes.audio_count = 1;
  d.attributes.audio_count_offset = 0x202;
  d.attributes.audio_coding[0] = 2;
  d.attributes.audio_offset[0] = 0x204;
  d.attributes.subpicture_count = 0;
  d.attributes.subpicture_count_offset = 0x254;
  return d;
}

TEST(VobsGather, ThreeCells) {
  auto w = walk({kStreams + "dvdauthor_pal_three_cells.VOB"});
  const VobsMeasure& m = w->gather.measure;
  ASSERT_EQ(m.navs.size(), 7u);
  // There are seven VOBUs: two each for cells 1 and 2 and three for cell 3.
  const uint64_t sectors[7] = {0, 16, 31, 50, 68, 88, 108};
  const uint8_t cells[7] = {1, 1, 2, 2, 3, 3, 3};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(m.navs[i].sector, sectors[i]);
    EXPECT_TRUE(m.navs[i].decoded);
    EXPECT_EQ(m.navs[i].vob_idn, 1);
    EXPECT_EQ(m.navs[i].c_idn, cells[i]);
    EXPECT_EQ(m.navs[i].lbn, sectors[i]);
  }
  EXPECT_EQ(m.navs[0].s_ptm, 48600u);
  EXPECT_EQ(m.navs[6].e_ptm, 318600u);
  EXPECT_EQ(m.sectors, 126u);
  EXPECT_TRUE(m.has_first_decoded);
  EXPECT_EQ(m.first_decoded_offset, 0u);
  VobsLayout l;
  vobs_layout(m, l);
  // Each run ends one sector before the next cell's first VOBU (30 and 67), and the last ends at
  // 125, the final sector of 126.
  ASSERT_EQ(l.runs.size(), 3u);
  EXPECT_EQ(l.runs[0].last, 30u);
  EXPECT_EQ(l.runs[1].first, 31u);
  EXPECT_EQ(l.runs[1].last, 67u);
  EXPECT_EQ(l.runs[2].last_vobu, 108u);
  EXPECT_EQ(l.runs[2].last, 125u);
  const VobsCell c2 = vobs_cell(m, l, 1, 2);
  // Cell 2's two VOBUs run from 127800 to 214200, which is 86400 ticks.
  EXPECT_EQ(c2.duration, 214200 - 127800);
  // Every VOBU begins with a sequence header: MPEG-2, 352 x 288, 25 Hz.
  EXPECT_GE(m.video.headers, 7u);
  EXPECT_FALSE(m.video.by_mpeg[0].seen);
  ASSERT_TRUE(m.video.by_mpeg[1].seen);
  const VobsSequence& h = m.video.by_mpeg[1];
  EXPECT_EQ(h.horizontal, 352);
  EXPECT_EQ(h.vertical, 288);
  EXPECT_EQ(h.frame_rate_code, 3);
  EXPECT_TRUE(h.mpeg2);
  EXPECT_EQ(vobs_sector(h.offset), 1u);  // the first video pack, after the NAV pack
  EXPECT_FALSE(m.video.by_size[1][3].seen);  // 352 x 288 is resolution 3 at PAL
  EXPECT_TRUE(m.video.by_size[1][0].seen);
  EXPECT_TRUE(m.streams.audio[0]);
  EXPECT_EQ(m.streams.audio_coding[0], kVobsMpegAudio);
  for (int n = 1; n < 8; ++n) EXPECT_FALSE(m.streams.audio[n]);
  for (int n = 0; n < 32; ++n) EXPECT_FALSE(m.streams.subpicture[n]);
  // Held against the tables and attributes dvdauthor writes for it: nothing.
  vobs_test::Rows rows;
  VobsDomainIfo d = pal_cif_domain();
  d.cadt.read = true;
  d.cadt.vobs = 1;
  d.admap.read = true;
  d.pgcs_read = true;
  // All times are zero because no time rule runs here, only the address, attribute and NAV lbn
  // rules.
  VobsPgc pgc = vobs_test::pgc_named("VTS_PGCIT 1", 0x100, vobs_test::bcd_time(0, 0, 0, 0));
  const uint32_t cell_sectors[3][3] = {{0, 16, 30}, {31, 50, 67}, {68, 108, 125}};
  for (uint8_t k = 0; k < 3; ++k) {
    const uint32_t* s = cell_sectors[k];
    // Address table rows are 12 bytes apart from 8, PGC cell entries 24 bytes apart from 0x200,
    // and address map entries 4 apart from 4. Each triple is a cell's first sector, last VOBU and
    // last sector.
    d.cadt.entries.push_back(VobsAdtEntry{1, static_cast<uint8_t>(k + 1), s[0], s[2], 8 + 12u * k});
    pgc.cells.push_back(vobs_test::pgc_cell(1, static_cast<uint8_t>(k + 1),
                                            vobs_test::bcd_time(0, 0, 0, 0), s[0], s[1], s[2],
                                            0x200 + 24u * k));
  }
  d.pgcs.push_back(pgc);
  for (size_t i = 0; i < 7; ++i) {
    d.admap.entries.push_back(VobsAdmapEntry{static_cast<uint32_t>(sectors[i]), 4 + 4 * i});
  }
  // Each rows.sink() call returns a sink on the same Rows, so all five rules collect into one
  // list.
  vobs_rule_admap(m, d, rows.sink());
  vobs_rule_cell_adt(m, l, d, rows.sink());
  vobs_rule_cell_addr(m, l, d, rows.sink());
  vobs_rule_attr(m, d, locate_of(*w), rows.sink());
  vobs_rule_nav_lbn(m, 1, VobsDomain::title, locate_of(*w), rows.sink());
  EXPECT_TRUE(rows.rows.empty()) << rows.rows[0].rule << rows.rows[0].sub;
  close(*w);
}

TEST(VobsGather, CodingsAndSubpictures) {
  auto ntsc = walk({kStreams + "dvdauthor_ntsc_ac3.VOB"});
  const VobsMeasure& m = ntsc->gather.measure;
  EXPECT_TRUE(m.streams.audio[0]);
  EXPECT_EQ(m.streams.audio_coding[0], kVobsAc3);
  ASSERT_TRUE(m.video.by_rate[4].seen);
  EXPECT_FALSE(m.video.by_rate[3].seen);
  EXPECT_EQ(m.video.by_rate[4].vertical, 240);
  close(*ntsc);
  auto sub = walk({kStreams + "dvdauthor_pal_subpicture.VOB"});
  EXPECT_TRUE(sub->gather.measure.streams.subpicture[0]);
  for (int n = 1; n < 32; ++n) EXPECT_FALSE(sub->gather.measure.streams.subpicture[n]);
  // Declared without subpicture streams: (g) with the one present.
  VobsDomainIfo d = pal_cif_domain();
  // With the size declared as well, the subpicture count is the one disagreement. Its amount is
  // the 1 stream found and its offset is the declared count's byte.
  d.attributes.video[1] = 0x00;  // 720 x 576
  vobs_test::Rows rows;
  vobs_rule_attr(sub->gather.measure, d, locate_of(*sub), rows.sink());
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].sub, 'g');
  EXPECT_EQ(rows.rows[0].amount, 1);
  EXPECT_EQ(rows.rows[0].offset, 0x254u);
  close(*sub);
}

TEST(VobsGather, TheSameVobInTwoFiles) {
  const std::string vob = kData + "dvdauthor_VTS_01_1_first_10_vobus.VOB";
  const std::vector<uint8_t> bytes = read_all(vob);
  ASSERT_EQ(bytes.size() % 2048, 0u);
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Sector 30 lies inside the first VOBU (packs 0-58).
  const size_t cut = 30 * 2048;
  const std::string first = dir.file("vts_01_1.vob");
  const std::string second = dir.file("vts_01_2.vob");
  {
    std::ofstream(first, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(cut));
    std::ofstream(second, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data() + cut),
               static_cast<std::streamsize>(bytes.size() - cut));
  }
  auto whole = walk({vob});
  auto split = walk({first, second});
  EXPECT_EQ(whole->gather.measure.navs.size(), 10u);
  expect_same(whole->gather.measure, split->gather.measure);
  // The way back names the file that holds a sector and the offset in it.
  VobsPlace place;
  // Sector 59 is sector 29 of the second file, so 5 bytes into it is 29 * 2048 + 5 = 59397. The
  // name comes back upper-case although the file was written lower-case.
  ASSERT_TRUE(vobs_locate_in_source(&split->state->reader.source, 59 * 2048 + 5, place));
  EXPECT_STREQ(place.file, "VTS_01_2.VOB");
  EXPECT_EQ(place.offset, (59 - 30) * 2048 + 5u);
  ASSERT_TRUE(vobs_locate_in_source(&split->state->reader.source, 7, place));
  EXPECT_STREQ(place.file, "VTS_01_1.VOB");
  EXPECT_EQ(place.offset, 7u);
  close(*whole);
  close(*split);
}

// dvdauthor writes 16:9 into the video of a source with square samples and 4:3 into the IFO.
TEST(VobsGather, SixteenNinthVideoAgainstFourThirdAttributes) {
  std::vector<uint8_t> bytes = read_all(kStreams + "dvdauthor_pal_three_cells.VOB");
  ASSERT_FALSE(bytes.empty());
  // Every sequence header of the 352 x 288 video: aspect_ratio_information 3.
  int patched = 0;
  // After the start code 00 00 01 B3, the bytes 16 01 20 hold the 12-bit sizes 0x160 and 0x120,
  // which are 352 and 288. The next byte's high nibble is the aspect code; it is set to 3 and the
  // low nibble is kept. The bound i + 8 <= size keeps bytes[i + 7] in range.
  for (size_t i = 0; i + 8 <= bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3 &&
        bytes[i + 4] == 0x16 && bytes[i + 5] == 0x01 && bytes[i + 6] == 0x20) {
      bytes[i + 7] = static_cast<uint8_t>(0x30 | (bytes[i + 7] & 0x0F));
      ++patched;
    }
  }
  // There is at least one header per VOBU, and there are seven VOBUs.
  ASSERT_GE(patched, 7);
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("vts_01_1.vob");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto w = walk({path});
  const VobsMeasure& m = w->gather.measure;
  // The gatherer counts exactly as many headers as were patched.
  EXPECT_EQ(m.video.headers, static_cast<uint64_t>(patched));
  const VobsSequence& first = m.video.by_mpeg[1];
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.aspect, 3);
  vobs_test::Rows rows;
  vobs_rule_attr(m, pal_cif_domain(), locate_of(*w), rows.sink());
  // The single row's amount is the measured aspect code. It points at the first header in the VOB
  // and names the IFO table that declares the attribute.
  ASSERT_EQ(rows.rows.size(), 1u);
  const vobs_test::Row& r = rows.rows[0];
  EXPECT_EQ(r.rule, "ifo-attr");
  EXPECT_EQ(r.sub, 'd');
  EXPECT_EQ(r.amount, 3);
  EXPECT_EQ(r.file, "VTS_01_1.VOB");
  EXPECT_EQ(r.offset, first.offset);
  EXPECT_EQ(r.sector, vobs_sector(first.offset));
  EXPECT_EQ(r.entry, "VTSI_MAT");
  // At 16:9 the same video passes.
  VobsDomainIfo wide = pal_cif_domain();
  wide.attributes.video[0] = 0x40 | 0x10 | 0x0C;
  rows.rows.clear();
  vobs_rule_attr(m, wide, locate_of(*w), rows.sink());
  EXPECT_TRUE(rows.rows.empty());
  close(*w);
}

// The same VOBS read by the reader with the check, the gatherer on its hooks: the reader's
// observer of the caller (also) and the check's NAV rows (nav_row).
struct ReaderGather {
  // paths owns the strings and names holds their c_str pointers for ReaderOptions, so paths must
  // not change once names is filled.
  VobsGather gather;
  Reader* reader = nullptr;
  std::vector<std::string> paths;
  std::vector<const char*> names;
};

// Maps a byte position in the joined files to a file's base name and the offset within it, using
// the reader. A null path means the position lies in no file, and false is returned.
bool locate_in_reader(void* context, uint64_t offset, VobsPlace& out) {
  const ReaderPlace place = reader_place(*static_cast<Reader*>(context), offset);
  if (place.path == nullptr) return false;
  vobs_file_name(place.path, out.file, sizeof out.file);
  out.offset = place.offset;
  return true;
}

TEST(VobsGather, OnTheReadersHooks) {
  const std::string vob = kData + "dvdauthor_VTS_01_1_first_10_vobus.VOB";
  const std::vector<uint8_t> bytes = read_all(vob);
  test_support::TempDir dir;
  ASSERT_TRUE(dir.ok());
  // 100 sectors is 204800 bytes.
  const size_t cut = 100 * 2048;  // inside the second VOBU (packs 59-158)
  ReaderGather rg;
  rg.paths = {dir.file("VTS_01_1.VOB"), dir.file("VTS_01_2.VOB")};
  std::ofstream(rg.paths[0], std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(cut));
  std::ofstream(rg.paths[1], std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data() + cut),
             static_cast<std::streamsize>(bytes.size() - cut));
  for (const std::string& p : rg.paths) rg.names.push_back(p.c_str());
  vobs_gather_start(rg.gather);
  // Only the packet and payload hooks are set, and both feed the gatherer. NAV rows reach the same
  // gatherer through options.nav_row.
  Observer also{&rg.gather, nullptr, nullptr,
                [](void* c, const AnalysisState& state) {
                  vobs_packet(*static_cast<VobsGather*>(c), state.records.packet);
                },
                [](void* c, const AnalysisState&, const uint8_t* data, size_t size) {
                  vobs_payload(*static_cast<VobsGather*>(c), data, size);
                }};
  ReaderOptions options;
  options.paths = rg.names.data();
  options.path_count = 2;
  options.check = true;
  options.also = &also;
  options.nav_row = [](void* c, const DvdNavRow& row) { vobs_nav_row(*static_cast<VobsGather*>(c), row); };
  options.nav_context = &rg.gather;
  rg.reader = reader_create(options);
  ASSERT_NE(rg.reader, nullptr);
  ASSERT_TRUE(reader_start(*rg.reader));
  reader_walk(*rg.reader);
  EXPECT_EQ(reader_end(*rg.reader), ReaderEnd::done);
  // The reader's data end equals the full byte count, so both arguments to vobs_end are the same
  // here.
  EXPECT_EQ(reader_data_end(*rg.reader), bytes.size());
  vobs_end(rg.gather, reader_data_end(*rg.reader), bytes.size());

  auto whole = walk({vob});
  expect_same(whole->gather.measure, rg.gather.measure);
  EXPECT_EQ(rg.gather.measure.navs.size(), 10u);
  // Its first decoded NAV pack has the right lbn; one off, the row names the first file.
  vobs_test::Rows rows;
  const VobsLocate locate{rg.reader, locate_in_reader};
  vobs_rule_nav_lbn(rg.gather.measure, 1, VobsDomain::title, locate, rows.sink());
  EXPECT_TRUE(rows.rows.empty());
  VobsMeasure shifted = rg.gather.measure;
  // A first NAV pack at sector 0 claiming lbn 3 is off by 3, which is the amount. 1035 is the
  // row's offset inside the first file.
  shifted.navs[0].lbn = 3;
  vobs_rule_nav_lbn(shifted, 1, VobsDomain::title, locate, rows.sink());
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].file, "VTS_01_1.VOB");
  EXPECT_EQ(rows.rows[0].offset, 1035u);
  EXPECT_EQ(rows.rows[0].amount, 3);
  // A header of the second file is placed in it.
  VobsPlace place;
  // cut + 10 is 10 bytes into the second file.
  ASSERT_TRUE(locate_in_reader(rg.reader, cut + 10, place));
  EXPECT_STREQ(place.file, "VTS_01_2.VOB");
  EXPECT_EQ(place.offset, 10u);
  // The reader is freed first; whole's source stays open until close.
  reader_destroy(rg.reader);
  close(*whole);
}

}  // namespace
