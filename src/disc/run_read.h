// The pieces of a disc's run that pssift-check and pssift-probe share: each IFO (or its BUP)
// read and decoded, and a VOBS walked through the reader as the parts of one source with the
// VOBS gatherer told of every packet, payload span and NAV pack.
#pragma once

#include <cstddef>

#include "disc/disc.h"
#include "reader/reader.h"
#include "state/records.h"

// Reads the IFO and the BUP of set vts (those present), judges which copy is decoded
// (ifo-id's rows to sink) and decodes it into ifo (its rows to sink). True when a copy was
// decoded, in *from_bup which. A file that cannot be read: *unreadable set and its path in
// failed (the rest not done).
bool disc_read_set(const DiscFiles& files, int vts, Ifo& ifo, const DiscRowSink& sink,
                   bool* from_bup, bool* unreadable, char* failed, size_t failed_capacity);

// The reading of a VOBS with the gatherer: its parts, DVD rows, the check on (the NAV packs'
// rows come from its DVD layer), also and the NAV rows into gather. The options and the
// observer must outlive the reader.
void disc_gather_reading(const DiscVobs& vobs, VobsGather& gather, Observer& also,
                         ReaderOptions& reading);
