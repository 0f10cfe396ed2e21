#pragma once

// The process's resident size as Linux reports it, for benchmarks that
// bound the memory a step takes.

#include <fstream>
#include <string>

namespace qv::bench {

// Kilobytes of a line of /proc/self/status ("VmHWM", "VmRSS").
inline long long statusKb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
  }
  return 0;
}

// Resets the peak resident size to the current one.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace qv::bench
