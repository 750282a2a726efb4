// ifo-attr against the video headers and the streams present, and ifo-nav-lbn.
#include "disc/vobs.h"
#include "disc/vobs_emit.h"

namespace {

// The earliest of the kept headers that disagree.
struct Earliest {
  const VobsSequence* header = nullptr;
  void offer(const VobsSequence& h) {
    if (h.seen && (header == nullptr || h.offset < header->offset)) header = &h;
  }
};

void emit_header(const VobsEmit& e, char sub, const VobsDomainIfo& d, const VobsLocate& locate,
                 const VobsSequence& h, int64_t amount) {
  VobsPlace place;
  VobsWhere where;
  where.has_sector = true;
  where.sector = vobs_sector(h.offset);
  if (locate.locate != nullptr && locate.locate(locate.context, h.offset, place)) {
    where.file = place.file;
    where.has_offset = true;
    where.offset = place.offset;
  }
  vobs_emit(e, sub, where, amount, "%s", d.mat);
}

// The audio attribute's coding code against a stream's (kVobsAc3 ...); codes 1, 5 and 7 are
// not compared.
bool coding_agrees(uint8_t attribute, uint8_t stream) {
  switch (attribute) {
    case 0: return stream == kVobsAc3;
    case 2:
    case 3: return stream == kVobsMpegAudio;
    case 4: return stream == kVobsLpcm;
    case 6: return stream == kVobsDts;
    default: return true;
  }
}

}  // namespace

void vobs_rule_attr(const VobsMeasure& m, const VobsDomainIfo& d, const VobsLocate& locate,
                    const DiscRowSink& sink) {
  const VobsAttributes& a = d.attributes;
  if (!a.read) return;
  const VobsEmit e = vobs_emit_for(sink, CheckRule::ifo_attr, d);
  const VobsVideo& v = m.video;
  const int coding = a.video[0] >> 6;
  const int standard = (a.video[0] >> 4) & 3;
  const int aspect = (a.video[0] >> 2) & 3;
  const int resolution = (a.video[1] >> 2) & 3;
  // (a) coding: 0 MPEG-1, 1 MPEG-2; any other code disagrees with every header.
  Earliest wrong_coding;
  for (int k = 0; k < 2; ++k) {
    if (coding != k) wrong_coding.offer(v.by_mpeg[k]);
  }
  if (wrong_coding.header != nullptr) {
    emit_header(e, 'a', d, locate, *wrong_coding.header, wrong_coding.header->mpeg2 ? 2 : 1);
  }
  // (b) standard: frame_rate_code 3 needs PAL, 4 needs NTSC, any other code is wrong.
  Earliest wrong_rate;
  for (int code = 0; code < 16; ++code) {
    const bool right = (code == 3 && standard == 1) || (code == 4 && standard == 0);
    if (!right) wrong_rate.offer(v.by_rate[code]);
  }
  if (wrong_rate.header != nullptr) {
    emit_header(e, 'b', d, locate, *wrong_rate.header, wrong_rate.header->frame_rate_code);
  }
  // (c) resolution, at a standard of NTSC or PAL.
  if (standard <= 1) {
    const VobsSequence& h = v.by_size[standard][resolution];
    if (h.seen) {
      static constexpr uint16_t kWidth[4] = {720, 704, 352, 352};
      emit_header(e, 'c', d, locate, h,
                  h.horizontal != kWidth[resolution] ? h.horizontal : h.vertical);
    }
  }
  // (d) aspect, MPEG-2 headers: aspect_ratio_information 2 needs 0 (4:3), 3 needs 3 (16:9).
  Earliest wrong_aspect;
  for (int ari = 0; ari < 16; ++ari) {
    const bool right = (ari == 2 && aspect == 0) || (ari == 3 && aspect == 3);
    if (!right) wrong_aspect.offer(v.by_aspect[ari]);
  }
  if (wrong_aspect.header != nullptr) {
    emit_header(e, 'd', d, locate, *wrong_aspect.header, wrong_aspect.header->aspect);
  }
  const VobsStreams& st = m.streams;
  // (e) more audio stream numbers present than the count.
  int64_t audio = 0;
  for (const bool present : st.audio) audio += present ? 1 : 0;
  if (audio > a.audio_count) {
    vobs_emit(e, 'e', vobs_at(d.ifo, a.audio_count_offset), audio, "%s", d.mat);
  }
  // (f) an available audio control within the count, naming a stream number 0-7: the stream
  // must be present, with attribute i's coding.
  if (d.pgcs_read) {
    for (const VobsPgc& pgc : d.pgcs) {
      for (int i = 0; i < 8; ++i) {
        const uint16_t control = pgc.audio_control[i];
        if ((control & 0x8000) == 0 || i >= a.audio_count) continue;
        const int n = (control >> 8) & 0x1F;
        if (n > 7) continue;
        if (!st.audio[n]) {
          vobs_emit(e, 'f', vobs_at(d.ifo, pgc.offset + 0x0C + 2 * static_cast<uint64_t>(i)), n,
                    "%s audio %d", pgc.name, i);
        } else if (!coding_agrees(a.audio_coding[i], st.audio_coding[n])) {
          vobs_emit(e, 'f', vobs_at(d.ifo, a.audio_offset[i]), n, "%s audio %d", pgc.name, i);
        }
      }
    }
  }
  // (g) more subpicture streams present than the count.
  int64_t subpictures = 0;
  for (const bool present : st.subpicture) subpictures += present ? 1 : 0;
  if (subpictures > a.subpicture_count) {
    vobs_emit(e, 'g', vobs_at(d.ifo, a.subpicture_count_offset), subpictures, "%s", d.mat);
  }
}

void vobs_rule_nav_lbn(const VobsMeasure& m, int vts, VobsDomain domain,
                       const VobsLocate& locate, const DiscRowSink& sink) {
  if (!m.has_first_decoded) return;
  const uint64_t sector = vobs_sector(m.first_decoded_offset);
  uint32_t lbn = 0;
  for (const VobsNav& nav : m.navs) {
    if (nav.decoded) {
      lbn = nav.lbn;
      break;
    }
  }
  if (lbn == sector) return;
  const VobsEmit e{&sink, CheckRule::ifo_nav_lbn, vts, domain, false};
  VobsWhere where;
  where.has_sector = true;
  where.sector = sector;
  VobsPlace place;
  if (locate.locate != nullptr &&
      locate.locate(locate.context, m.first_decoded_offset + 1035, place)) {
    where.file = place.file;
    where.has_offset = true;
    where.offset = place.offset;
  }
  vobs_emit(e, 0, where, static_cast<int64_t>(lbn) - static_cast<int64_t>(sector), "%s", "");
}
