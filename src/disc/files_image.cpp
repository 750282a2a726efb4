// A disc image: its root's folder VIDEO_TS, through libcdio's UDF reader when the image carries
// a UDF volume, else through its ISO 9660 reader (primary volume descriptor, no Joliet).
#include <cdio/bytesex.h>
#include <cdio/iso9660.h>
#include <cdio/logging.h>
#include <cdio/udf.h>

#include <cstdio>
#include <cstring>

#include "disc/files_private.h"

namespace {

// libcdio's warnings about a damaged image are not the check's messages.
void quiet_log(cdio_log_level_t, const char*) {}

struct QuietLog {
  cdio_log_handler_t before = cdio_log_set_handler(quiet_log);
  ~QuietLog() { cdio_log_set_handler(before); }
};

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The volume recognition sequence (from sector 16, while its descriptors are known ones)
// names NSR02 or NSR03.
bool has_nsr(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  bool nsr = false;
  for (long sector = 16; sector < 16 + 64 && !nsr; ++sector) {
    char id[6] = {};
    if (std::fseek(f, sector * 2048 + 1, SEEK_SET) != 0 || std::fread(id, 1, 5, f) != 5) break;
    if (std::strcmp(id, "NSR02") == 0 || std::strcmp(id, "NSR03") == 0) {
      nsr = true;
    } else if (std::strcmp(id, "CD001") != 0 && std::strcmp(id, "BEA01") != 0 &&
               std::strcmp(id, "TEA01") != 0 && std::strcmp(id, "BOOT2") != 0 &&
               std::strcmp(id, "CDW02") != 0) {
      break;
    }
  }
  std::fclose(f);
  return nsr;
}

// The extents of a UDF file from the allocation descriptors of its file entry as libcdio read
// it (short or long descriptors; a file recorded in its entry has none). Extents past
// kDiscMaxExtents or not recorded leave the file short of its size: its reads then fail.
void udf_extents(const udf_dirent_t* d, DiscFile& file) {
  const udf_file_entry_t& fe = d->fe;
  const uint32_t kind = uint16_from_le(fe.icb_tag.flags) & ICBTAG_FLAG_AD_MASK;
  const uint32_t ea = uint32_from_le(fe.i_extended_attr);
  const uint32_t ad = uint32_from_le(fe.i_alloc_descs);
  const uint32_t room = static_cast<uint32_t>(sizeof fe.u.pad_to_one_block);
  if (ea > room || ad > room - ea) return;
  uint32_t step = 0;
  if (kind == ICBTAG_FLAG_AD_SHORT) step = 8;
  if (kind == ICBTAG_FLAG_AD_LONG) step = 16;
  if (step == 0) return;
  const uint8_t* p = fe.u.pad_to_one_block + ea;
  uint64_t left = file.size;
  for (uint32_t at = 0; at + step <= ad && left > 0 && file.extents < kDiscMaxExtents; at += step) {
    const uint32_t len = le32(p + at);
    if ((len >> 30) != 0) break;  // not recorded, or the next extent of descriptors
    const uint64_t bytes = len & UDF_LENGTH_MASK;
    if (bytes == 0) break;
    const uint64_t lba = le32(p + at + 4);
    DiscExtent& e = file.extent[file.extents++];
    e.offset = (static_cast<uint64_t>(d->i_part_start) + lba) * kDiscSector;
    e.length = bytes < left ? bytes : left;
    left -= e.length;
  }
}

// The disc is there when its folder holds VIDEO_TS.IFO or VIDEO_TS.BUP.
DiscFound holds_vmg(DiscFiles& files) {
  if (files.vmg.file[kDiscSlotIfo].present || files.vmg.file[kDiscSlotBup].present) return DiscFound::kDisc;
  disc_clear(files, files.kind);
  return DiscFound::kNoDisc;
}

DiscFound find_udf(const char* path, udf_t* udf, DiscFiles& files) {
  // The root's folder VIDEO_TS in any case, the first name by byte order.
  char best[kDiscNameMax] = {};
  udf_dirent_t* it = udf_get_root(udf, true, 0);
  if (it == nullptr) return DiscFound::kNoDisc;
  while (udf_readdir(it) != nullptr) {
    const char* name = udf_get_filename(it);
    if (!udf_is_dir(it) || !disc_name_is(name, "VIDEO_TS") || std::strlen(name) >= sizeof best) continue;
    if (best[0] == '\0' || std::strcmp(name, best) < 0) std::strcpy(best, name);
  }
  if (best[0] == '\0') return DiscFound::kNoDisc;
  udf_dirent_t* dir = nullptr;
  it = udf_get_root(udf, true, 0);
  if (it == nullptr) return DiscFound::kNoDisc;
  while (udf_readdir(it) != nullptr) {
    if (udf_is_dir(it) && std::strcmp(udf_get_filename(it), best) == 0) {
      dir = udf_opendir(it);
      udf_dirent_free(it);
      break;
    }
  }
  if (dir == nullptr) return DiscFound::kNoDisc;
  disc_clear(files, DiscKind::kImageUdf);
  std::strcpy(files.root, path);
  while (udf_readdir(dir) != nullptr) {
    if (udf_is_dir(dir)) continue;
    DiscFile* f = disc_enter(files, udf_get_filename(dir), udf_get_file_length(dir));
    if (f != nullptr) udf_extents(dir, *f);
  }
  return holds_vmg(files);
}

// An ISO 9660 name without its version (";1") and a trailing ".".
void iso_name(const char* raw, char* out, size_t capacity) {
  size_t n = 0;
  while (raw[n] != '\0' && raw[n] != ';' && n + 1 < capacity) {
    out[n] = raw[n];
    ++n;
  }
  if (n > 0 && out[n - 1] == '.') --n;
  out[n] = '\0';
}

iso9660_stat_t* stat_of(CdioListNode_t* node) {
  return static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
}

DiscFound find_iso(const char* path, iso9660_t* iso, DiscFiles& files) {
  CdioISO9660FileList_t* root = iso9660_ifs_readdir(iso, "/");
  if (root == nullptr) return DiscFound::kNoDisc;
  char best[kDiscNameMax] = {};
  char raw_best[kDiscNameMax] = {};
  char name[kDiscNameMax];
  CdioListNode_t* node;
  _CDIO_LIST_FOREACH(node, root) {
    const iso9660_stat_t* st = stat_of(node);
    if (st->type != iso9660_stat_s::_STAT_DIR) continue;
    iso_name(st->filename, name, sizeof name);
    if (!disc_name_is(name, "VIDEO_TS") || std::strlen(st->filename) >= sizeof raw_best) continue;
    if (best[0] == '\0' || std::strcmp(name, best) < 0) {
      std::strcpy(best, name);
      std::strcpy(raw_best, st->filename);
    }
  }
  iso9660_filelist_free(root);
  if (best[0] == '\0') return DiscFound::kNoDisc;
  char dir_path[kDiscNameMax + 2];
  std::snprintf(dir_path, sizeof dir_path, "/%s", raw_best);
  CdioISO9660FileList_t* dir = iso9660_ifs_readdir(iso, dir_path);
  if (dir == nullptr) return DiscFound::kNoDisc;
  disc_clear(files, DiscKind::kImageIso9660);
  std::strcpy(files.root, path);
  // The records of a file in several extents follow one another under one name: one file.
  char last_raw[kDiscNameMax] = {};
  DiscFile* last = nullptr;
  _CDIO_LIST_FOREACH(node, dir) {
    const iso9660_stat_t* st = stat_of(node);
    if (st->type != iso9660_stat_s::_STAT_FILE) {
      last = nullptr;
      continue;
    }
    DiscFile* f = nullptr;
    if (last != nullptr && std::strcmp(st->filename, last_raw) == 0) {
      f = last;
      f->size += st->size;
    } else {
      iso_name(st->filename, name, sizeof name);
      f = disc_enter(files, name, st->size);
      last = f;
      if (std::strlen(st->filename) < sizeof last_raw) std::strcpy(last_raw, st->filename);
    }
    if (f == nullptr) continue;
    if (f->extents < kDiscMaxExtents) {
      DiscExtent& e = f->extent[f->extents++];
      e.offset = static_cast<uint64_t>(st->lsn) * kDiscSector;
      e.length = st->size;
    }
  }
  iso9660_filelist_free(dir);
  return holds_vmg(files);
}

}  // namespace

DiscFound disc_find_in_image(const char* path, DiscFiles& files) {
  QuietLog quiet;
  // UDF when the recognition sequence names it and libcdio finds the anchor at sector 256 (and
  // the volume descriptors it points to); such an image is read as UDF only.
  if (has_nsr(path)) {
    if (udf_t* udf = udf_open(path)) {
      const DiscFound found = find_udf(path, udf, files);
      udf_close(udf);
      return found;
    }
  }
  iso9660_t* iso = iso9660_open_ext(path, ISO_EXTENSION_NONE);
  if (iso == nullptr) return DiscFound::kNoDisc;
  const DiscFound found = find_iso(path, iso, files);
  iso9660_close(iso);
  return found;
}
