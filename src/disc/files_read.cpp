// Reading the disc's files: an IFO or BUP whole, any file's bytes by position, and a VOBS as
// the parts of one source.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "disc/files_private.h"

namespace {

// Reads n bytes at offset of fd; the bytes read, -1 on a failed read.
int64_t read_fully(int fd, uint64_t offset, uint8_t* buf, size_t n) {
  // pread can return fewer bytes than asked, so it loops; 0 means end of file and returns the
  // short count, which callers compare against n; an error returns -1 even after some bytes were
  // read.
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int64_t>(got);
}

}  // namespace

// Opens and closes the path on each call. In an image, extent offsets are positions in the opened
// file, and reads stop at the last extent, so a file whose extents fall short of its size reads
// short.
int64_t disc_read_at(const DiscFiles& files, const DiscFile& file, uint64_t offset, uint8_t* buf,
                     size_t n) {
  if (!file.present) return -1;
  char path[kDiscPathMax];
  if (!disc_file_path(files, file, path, sizeof path)) return -1;
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0) return -1;
  int64_t total = 0;
  if (files.kind == DiscKind::kFolder) {
    total = read_fully(fd, offset, buf, n);
  } else {
    // Across the extents; bytes beyond the file's size are not its own.
    uint64_t at = 0;  // the file's offset of extent i
    // Example: extents of 2048 and 4096 bytes, offset 3000, n 1000: extent 0 is skipped (at
    // becomes 2048), then in = 952, room = 3144, take = 1000, read at the second extent's offset +
    // 952.
    for (int i = 0; i < file.extents && static_cast<size_t>(total) < n; ++i) {
      const DiscExtent& e = file.extent[i];
      const uint64_t want = offset + static_cast<uint64_t>(total);
      if (want < at + e.length) {
        const uint64_t in = want - at;
        const uint64_t room = e.length - in;
        const size_t take = static_cast<size_t>(room < n - static_cast<size_t>(total)
                                                    ? room
                                                    : n - static_cast<size_t>(total));
        const int64_t got = read_fully(fd, e.offset + in, buf + total, take);
        if (got < 0) {
          total = -1;
          break;
        }
        total += got;
        if (static_cast<size_t>(got) < take) break;  // the image ends inside the extent
      }
      at += e.length;
    }
  }
  ::close(fd);
  return total;
}

// size is set before any check, so callers see it on kTooLarge too; a short read counts as
// kFailed.
DiscRead disc_read_whole(const DiscFiles& files, const DiscFile& file, uint8_t* buf,
                         size_t capacity, uint64_t* size) {
  *size = file.size;
  if (!file.present) return DiscRead::kAbsent;
  if (file.size > capacity || file.size > kDiscIfoMaxBytes) return DiscRead::kTooLarge;
  const int64_t got = disc_read_at(files, file, 0, buf, static_cast<size_t>(file.size));
  if (got < 0 || static_cast<uint64_t>(got) != file.size) return DiscRead::kFailed;
  return DiscRead::kRead;
}

// The outputs are reset first, so any failure leaves no files and no parts; vts 0 has only a menu
// VOBS.
DiscVobsStatus disc_vobs(const DiscFiles& files, int vts, DiscDomain domain, DiscVobs& vobs) {
  vobs.vts = vts;
  vobs.domain = domain;
  vobs.files = 0;
  vobs.bytes = 0;
  vobs.count = 0;
  if (vts < 0 || vts > 99 || domain == DiscDomain::kNone || (vts == 0 && domain != DiscDomain::kMenu)) {
    return DiscVobsStatus::kAbsent;
  }
  const DiscSet& set = disc_set(files, vts);
  if (domain == DiscDomain::kMenu) {
    if (!set.file[kDiscSlotMenuVob].present) return DiscVobsStatus::kAbsent;
    vobs.slot[vobs.files++] = kDiscSlotMenuVob;
  } else {
    int highest = 0;
    for (int k = 1; k <= kDiscTitleVobs; ++k) {
      if (set.file[kDiscSlotTitleVob + k - 1].present) highest = k;
    }
    if (highest == 0) return DiscVobsStatus::kAbsent;
    // Title VOBs must run from 1 to the highest present: with 1, 2 and 4 present, the missing 3
    // gives kGap.
    for (int k = 1; k <= highest; ++k) {
      if (!set.file[kDiscSlotTitleVob + k - 1].present) {
        vobs.files = 0;
        return DiscVobsStatus::kGap;
      }
      vobs.slot[vobs.files++] = kDiscSlotTitleVob + k - 1;
    }
  }
  // Each file becomes parts: one whole-file part in a folder, one per extent in an image;
  // part_offset holds each part's start within its VOB.
  for (int i = 0; i < vobs.files; ++i) {
    const DiscFile& f = set.file[vobs.slot[i]];
    vobs.bytes += f.size;
    if (!disc_file_path(files, f, vobs.path[i], sizeof vobs.path[i])) {
      vobs.count = 0;
      return DiscVobsStatus::kTooLong;
    }
    if (files.kind == DiscKind::kFolder || (f.extents == 0 && f.size == 0)) {
      // A whole file; in an image, a file of 0 bytes (no extent) is one empty part.
      SourcePartSpec& p = vobs.part[vobs.count];
      p.path = vobs.path[i];
      p.offset = 0;
      p.length = files.kind == DiscKind::kFolder ? kSourceToEnd : 0;
      vobs.part_file[vobs.count] = i;
      vobs.part_offset[vobs.count] = 0;
      ++vobs.count;
      continue;
    }
    uint64_t mapped = 0;
    for (int e = 0; e < f.extents; ++e) mapped += f.extent[e].length;
    // The extents must cover the size exactly; a UDF file cut off at kDiscMaxExtents or at an
    // unrecorded extent fails here as kUnmapped.
    if (mapped != f.size) {
      vobs.count = 0;
      return DiscVobsStatus::kUnmapped;
    }
    uint64_t at = 0;
    for (int e = 0; e < f.extents; ++e) {
      SourcePartSpec& p = vobs.part[vobs.count];
      p.path = vobs.path[i];
      p.offset = f.extent[e].offset;
      p.length = f.extent[e].length;
      vobs.part_file[vobs.count] = i;
      vobs.part_offset[vobs.count] = at;
      ++vobs.count;
      at += f.extent[e].length;
    }
  }
  return DiscVobsStatus::kParts;
}

// file_offset is a position in the part's source file, at or after the part's offset. Example: a
// part starting at image byte 1,050,000 that holds VOB bytes from 2048; file_offset 1,050,100
// gives 2148. Returns the slot's upper-cased name, not its disk name.
const char* disc_vobs_file_at(const DiscFiles& files, const DiscVobs& vobs, int part,
                              uint64_t file_offset, uint64_t* offset_in_vob) {
  if (part < 0 || part >= vobs.count) return nullptr;
  const int i = vobs.part_file[part];
  *offset_in_vob = vobs.part_offset[part] + (file_offset - vobs.part[part].offset);
  return disc_set(files, vobs.vts).file[vobs.slot[i]].name;
}
