// The running-copy test on a Linux host: a process among the ancestors runs this same program
// file. Host-facing; only the program's main() uses it.
#pragma once
#include <string>
#include <sys/types.h>

namespace qel {

// Whether `first` or one of its ancestors runs the file `program` (same file by device and
// inode, or by path when the file has been replaced since that process started).
bool ProcessTreeRuns(pid_t first, const std::string& program);

// The same for this process's parent and its ancestors, with this process's own program.
bool CopyRunningAmongAncestors();

}  // namespace qel
