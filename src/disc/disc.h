// The DVD-Video disc: a VIDEO_TS folder or a disc image, its IFO tables held against its VOBs.
//
// Three parts, each with its own header:
// - files.h: the disc found in a folder or an image (ISO 9660 or UDF, read through libcdio), its
//   files and their sizes and places, each VOBS (VIDEO_TS.VOB, VTS_nn_0.VOB, the title VOB files
//   VTS_nn_1.VOB ... read as one stream) as the parts of a source, and the rules on files, sizes
//   and places (ifo-files, ifo-bup, ifo-vob-size, ifo-set-size, ifo-image);
// - ifo.h: the IFO tables decoded by table-driven decoders that keep every raw value and where it
//   lies, the choice of the copy decoded (IFO or BUP), and the rules that need only the tables
//   (ifo-id, ifo-layout, ifo-title, ifo-ptt, ifo-atrt, ifo-program-map, ifo-time-bcd, the time
//   maps' count, the audio and subpicture controls);
// - vobs.h: what one walk of a VOBS measures (its NAV packs, runs and cells, sequence headers,
//   streams present) and the rules that hold a domain's tables against it (ifo-admap,
//   ifo-cell-adt, ifo-cell-addr, ifo-cell-time, ifo-pgc-time, the time maps' entries, ifo-attr,
//   ifo-nav-lbn).
//
// Each part reports rows (rule, title set, domain, file, offset, sector, table entry, amount)
// through a callback, each rule's rows in the order they are listed.
#pragma once

#include "disc/files.h"
#include "disc/ifo.h"
#include "disc/vobs.h"
