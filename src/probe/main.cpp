// pssift-probe: packs, packets or access units of an MPEG program stream, as a table.
#include "probe/probe.h"

int main(int argc, char** argv) {
  ProbeOptions options;
  const int status = parse_probe_command_line(argc, argv, options);
  if (status >= 0) return status;
  return run_probe(options);
}
