// The running-copy test on a Linux host: a process among the ancestors runs this same program
// file. Host-facing; only the program's main() uses it.
#pragma once
#include <string>
#include <sys/types.h>

namespace qel {

// Whether `first` or one of its ancestors runs the file `program` (same file by device and
// inode, or by path when the file has been replaced since that process started).
bool ProcessTreeRuns(pid_t first, const std::string& program);

// Whether `first` or one of its ancestors is the process `wanted`.
bool ProcessTreeHas(pid_t first, pid_t wanted);

// A running shell names itself in this variable of the environment its children inherit, so
// a copy of the program in another file is known too.
inline constexpr char kRunningShellVariable[] = "QEL_SHELL_PID";

// The same for this process's parent and its ancestors, with this process's own program, or
// an ancestor that the inherited variable names.
bool CopyRunningAmongAncestors();
// Puts this process's mark into the environment its children will inherit.
void MarkRunningCopy();

}  // namespace qel
