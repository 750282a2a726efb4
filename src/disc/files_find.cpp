// Finding the disc: a folder holding VIDEO_TS.IFO or .BUP, a folder whose subfolder VIDEO_TS
// holds one, or an image (files_image.cpp).
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "disc/files_private.h"

namespace {

// dir + "/" + name into out; false when it does not fit.
bool join(const char* dir, const char* name, char* out, size_t capacity) {
  const size_t d = std::strlen(dir);
  const bool slash = d > 0 && dir[d - 1] == '/';
  const int n = std::snprintf(out, capacity, slash ? "%s%s" : "%s/%s", dir, name);
  return n >= 0 && static_cast<size_t>(n) < capacity;
}

// Enters the files of the folder dir (its regular files, or links to them). False when the
// folder cannot be read.
bool scan_folder(const char* dir, DiscFiles& files) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return false;
  char path[kDiscPathMax];
  while (const dirent* e = ::readdir(d)) {
    int vts = 0;
    bool vmg = false;
    int slot = 0;
    if (!disc_parse_name(e->d_name, &vts, &vmg, &slot)) continue;
    struct stat st {};
    if (!join(dir, e->d_name, path, sizeof path) || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    disc_enter(files, e->d_name, static_cast<uint64_t>(st.st_size));
  }
  ::closedir(d);
  return true;
}

bool holds_vmg(const DiscFiles& files) {
  return files.vmg.file[kDiscSlotIfo].present || files.vmg.file[kDiscSlotBup].present;
}

// The subfolder of dir named VIDEO_TS in any case (the first by byte order) into name.
bool find_video_ts(const char* dir, char* name, size_t capacity) {
  DIR* d = ::opendir(dir);
  if (d == nullptr) return false;
  char path[kDiscPathMax];
  name[0] = '\0';
  while (const dirent* e = ::readdir(d)) {
    if (!disc_name_is(e->d_name, "VIDEO_TS") || std::strlen(e->d_name) >= capacity) continue;
    struct stat st {};
    if (!join(dir, e->d_name, path, sizeof path) || ::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
      continue;
    }
    if (name[0] == '\0' || std::strcmp(e->d_name, name) < 0) std::strcpy(name, e->d_name);
  }
  ::closedir(d);
  return name[0] != '\0';
}

DiscFound find_in_folder(const char* path, DiscFiles& files) {
  disc_clear(files, DiscKind::kFolder);
  if (std::strlen(path) >= sizeof files.root) return DiscFound::kUnreadable;
  if (!scan_folder(path, files)) return DiscFound::kUnreadable;
  if (holds_vmg(files)) {
    std::strcpy(files.root, path);
    return DiscFound::kDisc;
  }
  char sub[kDiscNameMax];
  char root[kDiscPathMax];
  if (!find_video_ts(path, sub, sizeof sub) || !join(path, sub, root, sizeof root)) {
    return DiscFound::kNoDisc;
  }
  disc_clear(files, DiscKind::kFolder);
  if (!scan_folder(root, files) || !holds_vmg(files)) {
    disc_clear(files, DiscKind::kFolder);
    return DiscFound::kNoDisc;
  }
  std::strcpy(files.root, root);
  return DiscFound::kDisc;
}

// Sector 16 begins with a volume descriptor: "CD001" or "BEA01" at bytes 32 769-32 773.
bool is_image(const char* path, bool* unreadable) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    *unreadable = true;
    return false;
  }
  char id[5] = {};
  const bool got = std::fseek(f, 32769, SEEK_SET) == 0 && std::fread(id, 1, 5, f) == 5;
  if (!got && std::ferror(f)) *unreadable = true;
  std::fclose(f);
  return got && (std::memcmp(id, "CD001", 5) == 0 || std::memcmp(id, "BEA01", 5) == 0);
}

}  // namespace

bool disc_file_path(const DiscFiles& files, const DiscFile& file, char* out, size_t capacity) {
  if (files.kind != DiscKind::kFolder) {
    const size_t n = std::strlen(files.root);
    if (n >= capacity) return false;
    std::memcpy(out, files.root, n + 1);
    return true;
  }
  return join(files.root, file.disk_name, out, capacity);
}

DiscFound disc_find(const char* path, DiscFiles& files) {
  disc_clear(files, DiscKind::kFolder);
  struct stat st {};
  if (::stat(path, &st) != 0) return DiscFound::kUnreadable;
  if (S_ISDIR(st.st_mode)) return find_in_folder(path, files);
  if (!S_ISREG(st.st_mode)) return DiscFound::kUnreadable;
  bool unreadable = false;
  if (!is_image(path, &unreadable)) return unreadable ? DiscFound::kUnreadable : DiscFound::kNotDisc;
  if (std::strlen(path) >= sizeof files.root) return DiscFound::kUnreadable;
  return disc_find_in_image(path, files);
}
