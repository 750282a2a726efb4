// pssift-probe: packs, packets or access units of an MPEG program stream, as a table; the
// cells of a DVD-Video disc.
#include <cstdio>

#include "probe/probe.h"

int main(int argc, char** argv) {
  ProbeOptions options;
  const int status = parse_probe_command_line(argc, argv, options);
  if (status >= 0) return status;
  const int disc = run_probe_disc(options);
  if (disc >= 0) return disc;
  for (int t = 0; t < options.table_count; ++t) {
    if (options.tables[t] == ProbeTable::cells) {
      std::fprintf(stderr,
                   "pssift-probe: --show cells takes a disc: a folder or an image holding one "
                   "(pssift-probe --help shows the usage)\n");
      return kProbeUsage;
    }
  }
  if (options.lead_named) {
    std::fprintf(stderr,
                 "pssift-probe: --columns: vts, domain and file are columns of a disc "
                 "(pssift-probe --help shows the usage)\n");
    return kProbeUsage;
  }
  return run_probe(options);
}
