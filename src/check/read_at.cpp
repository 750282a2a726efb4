// The NAV packs' bytes read back from the stream file (see check.h).
#include <unistd.h>

#include <cerrno>

#include "check/check.h"

size_t check_read_fd_at(int fd, uint64_t offset, uint8_t* buf, size_t n) {
  if (fd < 0) return 0;
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}
