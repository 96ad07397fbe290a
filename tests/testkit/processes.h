// Host processes as the tests of children look at them.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace qel::testkit {

// The pid a child wrote into `path` (0: none).
inline pid_t PidIn(const std::string& path) {
  std::ifstream f(path);
  pid_t pid = 0;
  f >> pid;
  return pid;
}

// Running: there, and not a zombie waiting to be reaped.
inline bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// True once `pid` no longer runs, looked for during 10 s: an ending process on a busy machine
// may take seconds to be scheduled, and the tests' long sleeps (30 s and more) stay far beyond.
inline bool ProcessEnds(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessRunning(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return !ProcessRunning(pid);
}

}  // namespace qel::testkit
