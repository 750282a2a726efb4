// An output file that is written whole or not at all: a new file beside the target, with a
// plain file's mode, renamed over the target when complete and removed on failure. A target
// that exists and is neither a regular file nor a folder (a device such as /dev/null, a pipe)
// is written in place; a symbolic link is followed to the file it names.
#pragma once

struct OutputFile {
  const char* path = nullptr;  // as given
  char target[4096] = {};      // where the table goes: path, or the file a link names
  char temp[4096] = {};        // the file being written; empty when writing in place
  int fd = -1;
  bool open = false;
};

// Opens the output for path; 0, or the errno of the failure (EISDIR for a folder).
int output_open(OutputFile& f, const char* path);
// Puts the written file in place (the caller has flushed its writes); 0 or an errno.
int output_commit(OutputFile& f);
// Removes what was written (nothing for an output written in place) and closes it.
void output_discard(OutputFile& f);
