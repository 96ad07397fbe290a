// Host processes as the tests of real children look at them, and the one way such a test
// waits: for a condition (a file, a process's state), with a deadline of a few seconds.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace qel::testkit {

// True once `condition` holds, looked for during `seconds` of real time.
inline bool Eventually(const std::function<bool()>& condition, int seconds = 5) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The pid a child wrote into `path` (0: none).
inline pid_t PidIn(const std::string& path) {
  std::ifstream f(path);
  pid_t pid = 0;
  f >> pid;
  return pid;
}

// The state letter of /proc/PID/stat (R, S, T, Z ...; 0: no such process), and its process
// group.
struct ProcessStat {
  char state = 0;
  pid_t group = 0;
};
inline ProcessStat StatOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  ProcessStat st;
  if (!std::getline(stat, text)) return st;
  size_t close = text.rfind(')');
  if (close == std::string::npos || close + 2 >= text.size()) return st;
  std::istringstream rest(text.substr(close + 2));
  pid_t parent = 0;
  rest >> st.state >> parent >> st.group;
  return st;
}
inline char ProcessState(pid_t pid) { return StatOf(pid).state; }

// The program a process runs (/proc/PID/comm; empty: no such process).
inline std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return pid > 0 ? name : std::string();
}

// Running: there, and not a zombie waiting to be reaped.
inline bool ProcessRunning(pid_t pid) {
  char state = ProcessState(pid);
  return state != 0 && state != 'Z';
}

// True once `pid` no longer runs, looked for during 10 s: an ending process on a busy machine
// may take seconds to be scheduled, and the tests' long sleeps (30 s and more) stay far beyond.
inline bool ProcessEnds(pid_t pid) {
  return Eventually([pid] { return !ProcessRunning(pid); }, 10);
}

// True once every process of process group `group` stands stopped (SIGSTOP), looked for
// during 5 s. One waiting for a stopped child it forked with vfork stays in D: it runs no
// more than that child.
inline bool ProcessGroupStops(pid_t group) {
  return Eventually([group] {
    int stopped = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const ProcessStat st = StatOf(static_cast<pid_t>(std::stoi(name)));
      if (st.group != group || st.state == 'Z' || st.state == 0) continue;
      if (st.state != 'T' && st.state != 'D') return false;
      stopped += st.state == 'T';
    }
    return stopped > 0;
  });
}

}  // namespace qel::testkit
