// pssift-check on a DVD-Video disc (a folder or an image): the IFO tables decoded and judged,
// each VOBS walked by the reader with the check and the VOBS gatherer, every row gathered,
// sorted and printed as the disc's report, its listing, its verdict and its CSV.
#pragma once

#include "check/program.h"

// The exit status of the check of the disc at options.paths[0]; -1 when that path is no disc
// (a regular file that is no image, or a path that cannot be looked at: read as a stream).
int run_disc_check(const CheckOptions& options);

#include "disc/ifo.h"
#include "disc/vobs.h"

// The values of a decoded IFO that the VOBS rules hold against the domain's VOBS: its C_ADT,
// VOBU_ADMAP, PGCs (every language unit's for menus), time maps and attributes, each only when
// its table was read.
void disc_domain_ifo(const Ifo& ifo, IfoDomain domain, VobsDomainIfo& out);
