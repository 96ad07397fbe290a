/*
 * Walks up the Linux process tree through /proc to tell whether an ancestor is another copy of
 * this program. Each step goes from a pid to its parent, until a match, pid 1 or the generation
 * cap ends the walk. An ancestor counts if its executable is the same file, or if its pid is the
 * mark inherited through the environment. That mark is read once and kept, so marking this process
 * does not hide the older one.
 */
#include "shell/running_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace qel {
namespace {

constexpr int kMaxGenerations = 256;
constexpr std::string_view kReplacedMark = " (deleted)";

std::string ProcPath(pid_t pid, const char* what) { return "/proc/" + std::to_string(pid) + "/" + what; }

std::string LinkTarget(const std::string& link) {
  char buffer[4096];
  ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string target(buffer, static_cast<size_t>(n));
  if (target.ends_with(kReplacedMark)) target.resize(target.size() - kReplacedMark.size());
  return target;
}

// The parent from /proc/<pid>/stat: the field behind the state, after the command's ")".
pid_t ParentOf(pid_t pid) {
  std::ifstream stat(ProcPath(pid, "stat"));
  std::string text;
  if (!std::getline(stat, text)) return 0;
  // The command may itself hold spaces and brackets, so the last ")" ends it: "12 (a) b) S 7"
  // leaves " S 7", parent 7.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

}  // namespace

bool ProcessTreeRuns(pid_t first, const std::string& program) {
  struct stat target {};
  if (stat(program.c_str(), &target) != 0) return false;
  std::string program_path = LinkTarget(program);
  // A plain file is no link, so readlink fails and the path is compared as given.
  if (program_path.empty()) program_path = program;
  pid_t pid = first;
  for (int i = 0; i < kMaxGenerations && pid > 1; ++i) {
    std::string exe = ProcPath(pid, "exe");
    struct stat running {};
    if (stat(exe.c_str(), &running) == 0 && running.st_dev == target.st_dev && running.st_ino == target.st_ino) {
      return true;
    }
    if (LinkTarget(exe) == program_path) return true;
    pid = ParentOf(pid);
  }
  return false;
}

bool ProcessTreeHas(pid_t first, pid_t wanted) {
  pid_t pid = first;
  for (int i = 0; i < kMaxGenerations && pid > 1; ++i) {
    if (pid == wanted) return true;
    pid = ParentOf(pid);
  }
  return false;
}

// The mark this process inherited, taken before its own replaces it.
static pid_t InheritedMark() {
  static const pid_t mark = [] {
    const char* text = std::getenv(kRunningShellVariable);
    return text ? static_cast<pid_t>(std::atol(text)) : pid_t{0};
  }();
  return mark;
}

bool CopyRunningAmongAncestors() {
  if (ProcessTreeRuns(getppid(), "/proc/self/exe")) return true;
  // A mark that lingers in an environment passed on elsewhere names no ancestor: no copy.
  pid_t marked = InheritedMark();
  return marked > 1 && ProcessTreeHas(getppid(), marked);
}

void MarkRunningCopy() {
  // Must come before setenv: the first call fixes the value, and after setenv it would read this
  // process's own pid.
  InheritedMark();
  setenv(kRunningShellVariable, std::to_string(getpid()).c_str(), 1);
}

}  // namespace qel
