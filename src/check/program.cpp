// What pssift-check's run and the reader of the Python module share around the model.
#include <cstring>

#include "check/program.h"

CheckConfig check_config_of(const AnalysisState& state) {
  CheckConfig cfg;
  cfg.is_vob = state.is_vob;
  cfg.is_mpeg2 = state.is_mpeg2;
  cfg.scan_path = state.scan_path;
  return cfg;
}

void copy_fatal_message(const char* message, char* out, size_t size) {
  while (*message == '\n' || *message == ' ') ++message;
  size_t n = 0;
  while (message[n] != '\0' && message[n] != '\n' && n + 1 < size) {
    out[n] = message[n];
    ++n;
  }
  out[n] = '\0';
}

bool unreadable_message(const char* message) {
  return std::strncmp(message, "Unable to ", 10) == 0;
}
