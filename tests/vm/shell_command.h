#pragma once
// A shell command inside the guest (i2c-tools, cat): its standard output and
// its wait status.
#include <cstdio>
#include <string>

namespace qlm::vm {

inline std::string run_command(const std::string& command, int& status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  status = ::pclose(p);
  return out;
}

}  // namespace qlm::vm
