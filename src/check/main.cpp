// pssift-check: the decoder buffer model and the timing rules of an MPEG program stream.
#include "check/program.h"

int main(int argc, char** argv) {
  CheckOptions options;
  const int status = parse_check_command_line(argc, argv, options);
  if (status >= 0) return status;
  return run_check(options);
}
