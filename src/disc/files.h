// The files of a DVD-Video disc: finding the disc in a folder or an image, the table of its
// files (present or not, size, where they lie), reading an IFO or BUP whole, giving a VOBS to
// the walk as source parts, and the disc check's rules that need nothing but the files and a
// few numbers of the IFOs' MATs.
//
// A disc is a folder that holds VIDEO_TS.IFO or VIDEO_TS.BUP, a folder whose subfolder
// VIDEO_TS holds one, or an image (sector 16 a volume descriptor) whose root holds the folder
// VIDEO_TS. Names are compared upper-cased; of two names equal so, the first by byte order is
// taken. An image is read as UDF when its volume recognition sequence names NSR02 or NSR03 and
// an anchor volume descriptor pointer is at sector 256, else as ISO 9660 from the primary
// volume descriptor; both through libcdio (libudf, libiso9660).
//
// Memory is bounded: the table of files is fixed in size (DiscFiles about 660 KB, DiscVobs
// about 41 KB: callers keep them in static storage or on the heap); an IFO is read into the
// caller's buffer of at most kDiscIfoMaxBytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/row.h"
#include "source/source.h"

inline constexpr int kDiscPathMax = 4096;
inline constexpr int kDiscNameMax = 256;  // a name as the folder or the image spells it, with its 0
inline constexpr int kDiscMaxExtents = 16;  // extents of one file in an image
inline constexpr int kDiscTitleVobs = 9;     // VTS_nn_1.VOB ... VTS_nn_9.VOB
inline constexpr uint64_t kDiscSector = 2048;
inline constexpr uint64_t kDiscIfoMaxBytes = 16u << 20;
inline constexpr uint64_t kDiscVobMaxBytes = 1073741824;  // 1 GiB

// The files of one set: VIDEO_TS.* (the VMG) or VTS_nn_*.
inline constexpr int kDiscSlotIfo = 0;
inline constexpr int kDiscSlotBup = 1;
inline constexpr int kDiscSlotMenuVob = 2;   // VIDEO_TS.VOB, VTS_nn_0.VOB
inline constexpr int kDiscSlotTitleVob = 3;  // VTS_nn_1.VOB at 3 ... VTS_nn_9.VOB at 11
inline constexpr int kDiscSlots = 12;

enum class DiscKind : uint8_t { kFolder, kImageUdf, kImageIso9660 };

struct DiscExtent {
  uint64_t offset;  // bytes from the image's first byte
  uint64_t length;  // bytes of the file in this extent
};

struct DiscFile {
  bool present;
  char name[16];                  // upper-cased: "VTS_01_1.VOB"; set for every slot
  // As the folder or the image spells it; ISO 9660: without version and trailing dot, and the
  // Rock Ridge name where the image has one (libcdio gives that one).
  char disk_name[kDiscNameMax];
  uint64_t size;                  // bytes
  // Images only: where the file lies. Its first sector is extent[0].offset / 2048.
  int32_t extents;
  DiscExtent extent[kDiscMaxExtents];
};

struct DiscSet {
  DiscFile file[kDiscSlots];  // slot 11 of the VMG is unused (VIDEO_TS has no title VOB)
};

struct DiscFiles {
  DiscKind kind;
  // The disc's folder (the folder holding VIDEO_TS.IFO) or the image's path.
  char root[kDiscPathMax];
  DiscSet vmg;
  DiscSet vts[100];  // vts[nn] for VTS_nn_*; vts[0] holds the names VTS_00_*, which no disc uses
  int32_t highest_vts;  // the highest nn from 1 to 99 with a file present; 0 when none
};

enum class DiscFound : uint8_t {
  kDisc,      // files filled in
  kNotDisc,   // a regular file that is no image: the caller reads it as a stream
  kNoDisc,    // a folder or an image without a disc: message kDiscNoDiscMessage
  kUnreadable,  // the argument cannot be read: message kDiscUnreadableMessage with the path
};

inline constexpr const char* kDiscNoDiscMessage = "No VIDEO_TS.IFO or VIDEO_TS.BUP in %s.";
inline constexpr const char* kDiscUnreadableMessage = "Unable to read from file %s.";

// Looks at path (a folder or a regular file) and, when it is a disc, fills files. A path that
// is neither (absent, a device) is kUnreadable.
DiscFound disc_find(const char* path, DiscFiles& files);

// The set of a vts (0 the VMG, 1-99); VTS_00's files are files.vts[0].
inline const DiscSet& disc_set(const DiscFiles& f, int vts) { return vts == 0 ? f.vmg : f.vts[vts]; }

// The first sector in the image of a present file; 0 for a folder or a file of no extent.
inline uint64_t disc_first_sector(const DiscFile& file) {
  return file.extents > 0 ? file.extent[0].offset / kDiscSector : 0;
}

inline uint64_t disc_sectors(uint64_t bytes) { return (bytes + kDiscSector - 1) / kDiscSector; }

// Writes the path of a present file of a folder disc into out ("ROOT/NAME"); for an image, the
// image's path. False when it does not fit.
bool disc_file_path(const DiscFiles& files, const DiscFile& file, char* out, size_t capacity);

enum class DiscRead : uint8_t {
  kRead,
  kAbsent,    // the file is not present
  kTooLarge,  // over the capacity (at most kDiscIfoMaxBytes): not read
  kFailed,    // a read failed or came short: "Unable to read from file %s." with the path
};

// Reads a present file whole into buf (capacity bytes). *size is the file's size.
DiscRead disc_read_whole(const DiscFiles& files, const DiscFile& file, uint8_t* buf,
                         size_t capacity, uint64_t* size);

// Up to n bytes of a present file from offset on, through its path or its extents; the bytes
// read, fewer past its end; -1 when a read fails.
int64_t disc_read_at(const DiscFiles& files, const DiscFile& file, uint64_t offset, uint8_t* buf,
                     size_t n);

// ---- a VOBS as source parts ----

inline constexpr int kDiscVobsMaxParts = kDiscTitleVobs * kDiscMaxExtents;
static_assert(kDiscVobsMaxParts <= kSourceMaxParts);

struct DiscVobs {
  int32_t vts;
  DiscDomain domain;
  int32_t files;      // files of the VOBS, in order
  int32_t slot[kDiscTitleVobs];  // their slots in the set
  uint64_t bytes;     // all files together
  int32_t count;      // parts
  SourcePartSpec part[kDiscVobsMaxParts];
  int32_t part_file[kDiscVobsMaxParts];     // the VOBS file (0 ...) that part i belongs to
  uint64_t part_offset[kDiscVobsMaxParts];  // where part i begins in that file
  // The texts the parts' paths point to: each file's path (folder), the image's path (image).
  char path[kDiscTitleVobs][kDiscPathMax];
};

enum class DiscVobsStatus : uint8_t {
  kParts,   // vobs filled in
  kAbsent,  // no file of the VOBS is present: not read
  kGap,     // title VOBs with a number missing below the highest present: not read
  kTooLong, // a path over kDiscPathMax
  kUnmapped,  // in an image, a file whose extents do not hold all its bytes (more than
              // kDiscMaxExtents, or not recorded): treat as a file that cannot be read
};

// The VOBS of a domain of a set (vts 0: the VMGM_VOBS, domain kMenu): for a folder, its files'
// paths, whole; for an image, the image's path with each extent of each file. The parts'
// paths point into vobs, which must outlive the source opened on them. A part of 0 bytes is
// kept (a present VOB of 0 bytes is read as an empty stream).
DiscVobsStatus disc_vobs(const DiscFiles& files, int vts, DiscDomain domain, DiscVobs& vobs);

// The VOBS file and the offset in it of the byte at file_offset of part (as source_locate
// gives them): the file's upper-cased name, or nullptr for a part out of range.
const char* disc_vobs_file_at(const DiscFiles& files, const DiscVobs& vobs, int part,
                              uint64_t file_offset, uint64_t* offset_in_vob);

// ---- the rules on files and sizes ----

// The numbers of a set's MAT that these rules need, from the copy decoded (IFO or BUP).
struct DiscSetMat {
  bool read = false;           // a copy of the set's IFO was decoded
  bool from_bup = false;       // the copy decoded is the BUP (rows name it)
  uint32_t last_sector = 0;    // 0x00C: VMG or VTS last sector
  uint32_t menu_start = 0;     // 0x0C0: VMGM_VOBS or VTSM_VOBS start sector
  uint32_t title_start = 0;    // 0x0C4 of a VTSI: VTSTT_VOBS start sector
};

struct DiscTitleStart {
  uint32_t vtsn = 0;           // +6 of the TT_SRPT entry
  uint32_t start_sector = 0;   // +8 of the TT_SRPT entry
  uint64_t offset = 0;         // position of the start sector field in VIDEO_TS.IFO (or .BUP)
};

struct DiscMat {
  DiscSetMat vmg;
  // N, the number of title sets: VMGI_MAT 0x03E when the VMG is read and it is 1-99, else the
  // highest nn present (disc_title_sets).
  int32_t title_sets = 0;
  bool tt_srpt_read = false;
  int32_t titles = 0;      // TT_SRPT entries, at most 99
  DiscTitleStart title[99];
  DiscSetMat vts[100];     // vts[n] for n from 1
};

// N: the MAT's number when the VMG was read and it is 1-99, else the highest nn present.
int32_t disc_title_sets(const DiscFiles& files, bool vmg_read, uint32_t mat_title_sets);

// Each rule emits the rows of one vts (0-99), in the order of that rule's rows within a vts.
// vts 0 covers the VMG's files and VTS_00's.

// ifo-files (a) needed files absent, (b) files no table uses.
void disc_rule_files(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink);

// ifo-bup (a) BUP absent, (b) IFO and BUP differ: for the VMG and the sets 1..N. Reads both
// files; false when a read fails, with the failing file in *failed (no rows then).
bool disc_rule_bup(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink,
                   const DiscFile** failed);

// ifo-vob-size (a) a title VOB before the last not whole sectors, (b) a VOB over 1 GiB.
void disc_rule_vob_size(const DiscFiles& files, int vts, DiscRowSink sink);

// ifo-set-size (a)-(f); (f) rows are the VMG's (vts 0).
void disc_rule_set_size(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink);

// ifo-image: images only; nothing on a folder.
void disc_rule_image(const DiscFiles& files, const DiscMat& mat, int vts, DiscRowSink sink);

// S(n) of the set-size and image rules: the sector of VTS_nn_0.IFO from VIDEO_TS.IFO's first
// sector; false when it is not known (the VMG or a set before n not read, n outside 1..N).
bool disc_set_start(const DiscMat& mat, int n, uint64_t* start);
