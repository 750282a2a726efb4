// The names of the disc's files and the table they are entered into, for folders and images
// alike.
#include <cstring>

#include "disc/files_private.h"

namespace {

// The VMG's slot s is named kVmgNames[s] both when parsing and when clearing; disc_clear copies 13
// bytes, the 12 characters and the terminator.
constexpr const char* kVmgNames[3] = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VIDEO_TS.VOB"};

// ASCII only: any other byte, including those above 127, passes unchanged.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Truncates to capacity - 1 characters and always terminates, so capacity must be at least 1.
void disc_upper_name(const char* name, char* out, size_t capacity) {
  size_t i = 0;
  for (; name[i] != '\0' && i + 1 < capacity; ++i) out[i] = upper(name[i]);
  out[i] = '\0';
}

// Only name is upper-cased, so upper_name must already be upper case; both must end together, so
// "VIDEO_TS" does not match "VIDEO_TS.IFO".
bool disc_name_is(const char* name, const char* upper_name) {
  size_t i = 0;
  for (; name[i] != '\0' && upper_name[i] != '\0'; ++i) {
    if (upper(name[i]) != upper_name[i]) return false;
  }
  return name[i] == '\0' && upper_name[i] == '\0';
}

// The length check keeps the name within u. Example: "vts_03_2.vob" upper-cases to "VTS_03_2.VOB",
// giving vts 3 and slot kDiscSlotTitleVob + 1; "VTS_00_0.IFO" also parses, with vts 0.
bool disc_parse_name(const char* name, int* vts, bool* vmg, int* slot) {
  char u[16];
  if (std::strlen(name) != 12) return false;
  disc_upper_name(name, u, sizeof u);
  for (int s = 0; s < 3; ++s) {
    if (std::strcmp(u, kVmgNames[s]) == 0) {
      *vmg = true;
      *vts = 0;
      *slot = s;
      return true;
    }
  }
  // VTS_nn_k.EXT
  if (std::strncmp(u, "VTS_", 4) != 0 || !is_digit(u[4]) || !is_digit(u[5]) || u[6] != '_' ||
      !is_digit(u[7]) || u[8] != '.') {
    return false;
  }
  const int k = u[7] - '0';
  const char* ext = u + 9;
  int s = -1;
  if (std::strcmp(ext, "VOB") == 0) {
    // k 0 is the menu VOB and k 1-9 is title VOB k; an IFO or BUP with any k other than 0 falls
    // through to false.
    s = k == 0 ? kDiscSlotMenuVob : kDiscSlotTitleVob + k - 1;
  } else if (k == 0 && std::strcmp(ext, "IFO") == 0) {
    s = kDiscSlotIfo;
  } else if (k == 0 && std::strcmp(ext, "BUP") == 0) {
    s = kDiscSlotBup;
  }
  if (s < 0) return false;
  *vmg = false;
  *vts = (u[4] - '0') * 10 + (u[5] - '0');
  *slot = s;
  return true;
}

void disc_clear(DiscFiles& files, DiscKind kind) {
  files.kind = kind;
  files.root[0] = '\0';
  files.highest_vts = 0;
  for (int v = -1; v < 100; ++v) {
    DiscSet& set = v < 0 ? files.vmg : files.vts[v];
    for (int s = 0; s < kDiscSlots; ++s) {
      DiscFile& f = set.file[s];
      f.present = false;
      f.disk_name[0] = '\0';
      f.size = 0;
      f.extents = 0;
      f.name[0] = '\0';
      if (v < 0) {
        if (s < 3) std::memcpy(f.name, kVmgNames[s], 13);
        continue;
      }
      // For v 7, the IFO slot reads "VTS_07_0.IFO", title slot kDiscSlotTitleVob + 2 reads
      // "VTS_07_3.VOB", and any other slot keeps "VTS_07_0.VOB".
      char* n = f.name;
      std::memcpy(n, "VTS_00_0.VOB", 13);
      n[4] = static_cast<char>('0' + v / 10);
      n[5] = static_cast<char>('0' + v % 10);
      if (s == kDiscSlotIfo) std::memcpy(n + 9, "IFO", 3);
      if (s == kDiscSlotBup) std::memcpy(n + 9, "BUP", 3);
      if (s >= kDiscSlotTitleVob) n[7] = static_cast<char>('1' + s - kDiscSlotTitleVob);
    }
  }
}

DiscFile* disc_enter(DiscFiles& files, const char* disk_name, uint64_t size) {
  int vts = 0;
  bool vmg = false;
  int slot = 0;
  if (!disc_parse_name(disk_name, &vts, &vmg, &slot)) return nullptr;
  if (std::strlen(disk_name) >= static_cast<size_t>(kDiscNameMax)) return nullptr;
  DiscFile& f = vmg ? files.vmg.file[slot] : files.vts[vts].file[slot];
  // Of two names equal upper-cased, the first by byte order.
  if (f.present && std::strcmp(f.disk_name, disk_name) <= 0) return nullptr;
  // An earlier-sorting name replaces the holder, so the winner does not depend on arrival order;
  // extents are reset so the old holder's do not carry over.
  f.present = true;
  std::strcpy(f.disk_name, disk_name);
  f.size = size;
  f.extents = 0;
  if (!vmg && vts > files.highest_vts) files.highest_vts = vts;
  return &f;
}
