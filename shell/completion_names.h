// The names Tab completes from, read from the host: a directory's entries and the programs on
// a PATH. Host-facing: it reads the host's directories itself (beside the line editor, which
// never does). Names are the host's bytes (UTF-8), compared byte for byte.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qel {

struct HostName {
  std::string name;
  bool directory = false;  // a directory, or a link to one
};

// The entries of the host directory `dir` whose names start with `prefix`: names that start
// with a point only when `prefix` does, never "." and "..". Empty when it cannot be read.
std::vector<HostName> HostNamesStartingWith(const std::string& dir, std::string_view prefix);

// The programs on `path` (directories parted by ':'; an empty part is `working_dir`, as for
// the shells) whose names start with `prefix`: regular files, or links to them, that have an
// execute bit. Each name once, in no particular order.
std::vector<std::string> CommandsStartingWith(std::string_view path, const std::string& working_dir,
                                              std::string_view prefix);

// Whether the host path is a directory, or a link to one.
bool IsHostDirectory(const std::string& path);

// The home directory of the user `user` from the host's user database; empty when unknown.
std::string HomeOfUser(const std::string& user);

}  // namespace qel
