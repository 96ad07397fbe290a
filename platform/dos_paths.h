// DOS paths over the host file system: resolving a DOS path ("..\DOCS\README.TXT", with or
// without a drive) to host names, and finding the drive and DOS names of a host path. ".."
// works on the DOS path, so no path climbs above a drive's root.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <map>
#include <vector>

#include "platform/dos_file_system_state.h"
#include "platform/dos_names.h"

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

// The DOS names of one host directory's entries, made without holding its listing. A host name
// that fits 8.3 is shown as its upper-case form unless another entry differs from it only in
// case; the table holds just the other entries (names that need an alias, names with "~" that
// an alias could meet, and such twins), in sorted order with their DOS names, so a directory
// of any size costs the few names that are not their own DOS names.
class DirectoryNames {
 public:
  // The table of the host names in `arena` (each ended by a zero byte), named with the rules
  // of ShortNames; the aliases of `earlier` (the table this one replaces) are kept.
  DirectoryNames(std::string arena, const DirectoryNames* earlier);
  // The DOS name of host name `host_name` of this directory (one that does not fit 8.3 and
  // is not in the directory gets the alias it would have alone).
  std::string DosNameOf(std::string_view host_name) const;
  // The host name the table gives the DOS name `dos_name` (upper case); empty when none.
  std::string HostOfDosName(std::string_view dos_name) const;
  // Whether the table holds `host_name` (its DOS name is then not its upper-case form).
  bool Holds(std::string_view host_name) const;

 private:
  using DosName = std::array<char, kShortNameChars>;  // blank-free, zero-filled
  std::string_view Host(size_t i) const { return std::string_view(arena_.data() + host_at_[i]); }
  std::string_view Dos(size_t i) const { return std::string_view(dos_[i].data(), strnlen(dos_[i].data(), dos_[i].size())); }
  // The position of `host_name` in the table, or the table's size.
  size_t Find(std::string_view host_name) const;

  std::string arena_;
  std::vector<uint32_t> host_at_;  // offsets into arena_, in sorted order of the names
  std::vector<DosName> dos_;       // parallel to host_at_
  std::vector<uint32_t> by_dos_;   // indexes, in the order of their DOS names
};
// The names of a directory, made in two streamed passes over it at most and kept while the
// directory stays as it was; an alias once given keeps its name across later tables.
std::shared_ptr<const DirectoryNames> NamesOfDirectory(const DosFileSystem::State& s, const std::string& host_dir);
// Whether a directory stream's entry is one DOS shows (not "." or "..", not a copy in the
// middle of a replace).
bool ShownEntry(std::string_view host_name);
std::string JoinHost(const std::string& dir, const std::string& name);

// The drive whose root holds `host_path` (the deepest such root) and the components below
// it; false when no drive holds it.
bool LocateHostPath(const DosFileSystem::State& s, const std::string& host_path, int* drive,
                    DirectoryPath* components);
// "DOCS\LETTERS": the DOS form of a directory below a root.
std::string DosDirectoryText(const DirectoryPath& dir);
// An absolute host path with ".", ".." and doubled slashes taken out (relative paths are
// taken from the working directory the process started in).
std::string CleanHostPath(HostFiles& files, const std::string& path);

}  // namespace qel
