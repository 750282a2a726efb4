// What the files' sources share behind files.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/files.h"

// Upper-cases name (ASCII) into out.
void disc_upper_name(const char* name, char* out, size_t capacity);

// name equals upper_name when upper-cased.
bool disc_name_is(const char* name, const char* upper_name);

// A name of the disc's list: the VMG's (vmg, slot) or VTS_nn's (vts nn, slot).
bool disc_parse_name(const char* name, int* vts, bool* vmg, int* slot);

// Empties the table: every slot absent, with its upper-cased name.
void disc_clear(DiscFiles& files, DiscKind kind);

// Enters a file found under disk_name: its slot, unless the name is none of the disc's or a
// name equal upper-cased and earlier by byte order holds the slot (nullptr then). Its
// extents are left for the caller.
DiscFile* disc_enter(DiscFiles& files, const char* disk_name, uint64_t size);

// Fills files from an image whose sector 16 is a volume descriptor.
DiscFound disc_find_in_image(const char* path, DiscFiles& files);
