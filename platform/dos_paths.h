// DOS paths over the host file system: resolving a DOS path ("..\DOCS\README.TXT", with or
// without a drive) to host names, and finding the drive and DOS names of a host path. ".."
// works on the DOS path, so no path climbs above a drive's root.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_file_system_state.h"

namespace qel {

enum class PathKind {
  kDirectory,  // every component is a directory (3Bh)
  kEntry,      // the last component names an existing file or directory (3Dh)
  kParent,     // the last component is a search pattern, left as written (4Eh)
};

struct ResolvedPath {
  int drive = 0;
  DirectoryPath directory;  // kDirectory: the directory; otherwise the one holding `last`
  std::string last;         // kEntry: the entry's host name; kParent: the pattern text
  std::string host;         // host path of the directory or entry
  bool is_directory = false;
  bool is_regular = false;
};

// Resolves `dos_path` on a mapped drive; gives 0 or the DOS error (3 path not found, 2 file
// not found for a missing last component of kEntry).
uint16_t ResolvePath(const DosFileSystem::State& s, std::string_view dos_path, PathKind kind,
                     ResolvedPath* out);

// A host directory's entries in sorted order with their DOS names (no "." or "..", no
// copies in the middle of a replace). Empty when the directory cannot be read.
struct HostListing {
  static constexpr size_t kNone = SIZE_MAX;
  std::vector<std::string> host;
  std::vector<std::string> dos;  // parallel to `host`
  std::unordered_map<std::string, size_t> host_index, dos_index;
  size_t IndexOfHost(const std::string& name) const { return Find(host_index, name); }
  size_t IndexOfDos(const std::string& name) const { return Find(dos_index, name); }

 private:
  static size_t Find(const std::unordered_map<std::string, size_t>& index, const std::string& name) {
    auto it = index.find(name);
    return it == index.end() ? kNone : it->second;
  }
};
// The listing is made (aliases and all) once per state of the directory and shared while the
// directory stays as it was, so looking up every entry of a large directory costs one pass.
std::shared_ptr<const HostListing> ListHostDirectory(const std::string& host_dir);
std::string JoinHost(const std::string& dir, const std::string& name);

// The drive whose root holds `host_path` (the deepest such root) and the components below
// it; false when no drive holds it.
bool LocateHostPath(const DosFileSystem::State& s, const std::string& host_path, int* drive,
                    DirectoryPath* components);
// "DOCS\LETTERS": the DOS form of a directory below a root.
std::string DosDirectoryText(const DirectoryPath& dir);
// An absolute host path with ".", ".." and doubled slashes taken out (relative paths are
// taken from the working directory the process started in).
std::string CleanHostPath(const std::string& path);

}  // namespace qel
