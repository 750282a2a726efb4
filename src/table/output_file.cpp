/*
 * Writes an output through a temporary file made by mkstemp beside the resolved target:
 * output_commit syncs, closes and renames it over the target, while output_discard unlinks it and
 * closes. An empty temp marks an output written in place, for which neither step renames or
 * unlinks anything.
 */
#include "table/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool copy_path(char* out, size_t size, const char* text) {
  const size_t n = std::strlen(text);
  if (n >= size) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

}  // namespace

int output_open(OutputFile& f, const char* path) {
  f = OutputFile{};
  f.path = path;
  struct stat st;
  if (::stat(path, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: written as it is, nothing to rename.
      f.fd = ::open(path, O_WRONLY | O_CLOEXEC);
      if (f.fd < 0) return errno;
      f.open = true;
      return 0;
    }
  }
  // A link to a file is followed, so that the link stays and the file it names is replaced.
  char resolved[PATH_MAX];
  // When realpath fails, as for a target not yet created, the path as given is used.
  const char* target = ::realpath(path, resolved) != nullptr ? resolved : path;
  if (!copy_path(f.target, sizeof f.target, target)) return ENAMETOOLONG;
  const int n = std::snprintf(f.temp, sizeof f.temp, "%s.XXXXXX", f.target);
  if (n < 0 || static_cast<size_t>(n) >= sizeof f.temp) return ENAMETOOLONG;
  f.fd = ::mkstemp(f.temp);
  if (f.fd < 0) {
    f.temp[0] = '\0';
    return errno;
  }
  f.open = true;
  // umask can only be read by setting it, so it is set to 0 and restored; mkstemp creates the file
  // with mode 0600, and fchmod gives it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(f.fd, 0666 & ~mask);
  return 0;
}

int output_commit(OutputFile& f) {
  if (!f.open) return 0;
  if (f.temp[0] != '\0' && ::fsync(f.fd) != 0 && errno != EINVAL) return errno;
  f.open = false;
  if (::close(f.fd) != 0) return errno;
  f.fd = -1;
  if (f.temp[0] == '\0') return 0;
  if (::rename(f.temp, f.target) != 0) return errno;
  f.temp[0] = '\0';
  return 0;
}

void output_discard(OutputFile& f) {
  if (f.temp[0] != '\0') ::unlink(f.temp);
  f.temp[0] = '\0';
  if (f.open) ::close(f.fd);
  f.open = false;
  f.fd = -1;
}
