// The copy-and-replace file: a handle that writes a file the host will not let us rewrite in
// place (the running program's own executable) works on a private copy in the same directory,
// with the original's contents, mode and owner. Closing the handle makes the copy the file in
// one rename; until then the original stays untouched, and a process that dies first leaves
// no copy behind (the copy has no name until the rename, where the host allows that).
#pragma once
#include <string>
#include <string_view>

#include "platform/host_files.h"

namespace qel {

struct Replacement {
  std::string target;     // the original, symbolic links resolved
  std::string directory;  // where the copy lives, so the rename stays on one file system
};

// Opens a read-write copy of `host_path`; gives its descriptor, or -1 with errno set. Copies
// of the same file that dead processes left named beside it (a kill between naming a copy
// and the rename) are removed first.
int OpenReplacement(HostFiles& files, const std::string& host_path, Replacement* out);
// Writes the copy to disk and renames it over the original; gives 0, or an errno (the
// original then stays as it was). The descriptor stays open.
int CommitReplacement(HostFiles& files, int fd, const Replacement& r);

// Names the copies can carry on the host for a moment; directory search never shows them.
bool IsReplacementName(std::string_view host_name);

}  // namespace qel
