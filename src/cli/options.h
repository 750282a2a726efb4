// Long options of the companion programs: "--name value" or "--name=value".
#pragma once

#include <cstring>

// True when arg is the option name, alone or followed by "=".
inline bool is_option(const char* arg, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// The value of option name at argv[i]: after its "=", or the next argument (i steps past it);
// null when missing.
inline const char* option_value(int argc, char** argv, int& i, const char* name) {
  const char* arg = argv[i];
  const size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') return arg + n + 1;
  if (std::strcmp(arg, name) != 0) return nullptr;
  if (i + 1 >= argc) return nullptr;
  return argv[++i];
}
