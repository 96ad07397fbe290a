/*
 * Reads directories, file types and the user database through POSIX calls to find names a word can
 * be completed to. The two listing functions work alike: Open gives a handle that closes itself,
 * Wanted filters by name, and only then is an entry's type looked at, since that may cost a stat.
 * A directory that cannot be opened adds nothing and is not reported.
 */
#include "shell/completion_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <unordered_set>

namespace qel {
namespace {

constexpr mode_t kAnyExecuteBit = S_IXUSR | S_IXGRP | S_IXOTH;
constexpr size_t kPasswordBufferBytes = 16 * 1024;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool StartsWith(std::string_view name, std::string_view prefix) {
  return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0;
}

bool Wanted(std::string_view name, std::string_view prefix) {
  if (name == "." || name == "..") return false;
  if (!name.empty() && name[0] == '.' && (prefix.empty() || prefix[0] != '.')) return false;
  return StartsWith(name, prefix);
}

// The entry's own type where the directory tells it, else what it leads to.
bool IsDirectory(DIR* dir, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  // Flags of 0 make fstatat follow a link; one that leads nowhere fails here and counts as no
  // directory.
  return fstatat(dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool IsProgram(DIR* dir, const dirent& entry) {
  if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat st;
  return fstatat(dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && (st.st_mode & kAnyExecuteBit);
}

DirHandle Open(const std::string& dir) { return DirHandle(opendir(dir.empty() ? "." : dir.c_str())); }

}  // namespace

std::vector<HostName> HostNamesStartingWith(const std::string& dir, std::string_view prefix) {
  std::vector<HostName> names;
  DirHandle handle = Open(dir);
  if (!handle) return names;
  while (const dirent* entry = readdir(handle.get())) {
    if (!Wanted(entry->d_name, prefix)) continue;
    names.push_back({entry->d_name, IsDirectory(handle.get(), *entry)});
  }
  return names;
}

std::vector<std::string> CommandsStartingWith(std::string_view path, const std::string& working_dir,
                                              std::string_view prefix) {
  std::vector<std::string> commands;
  std::unordered_set<std::string> seen, dirs_read;
  size_t at = 0;
  for (;;) {
    // For "/bin::/usr/bin" the parts are "/bin", an empty one that becomes working_dir, and
    // "/usr/bin", where no further ':' ends the loop.
    size_t end = path.find(':', at);
    std::string dir(path.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (dir.empty()) dir = working_dir;
    if (dirs_read.insert(dir).second) {
      if (DirHandle handle = Open(dir)) {
        while (const dirent* entry = readdir(handle.get())) {
          if (!Wanted(entry->d_name, prefix) || seen.count(entry->d_name)) continue;
          // A name goes into seen only once it proves to be a program, so a plain file early on
          // the path does not hide a program of that name further on.
          if (IsProgram(handle.get(), *entry)) {
            seen.insert(entry->d_name);
            commands.emplace_back(entry->d_name);
          }
        }
      }
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return commands;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeOfUser(const std::string& user) {
  std::vector<char> buffer(kPasswordBufferBytes);
  passwd entry;
  passwd* found = nullptr;
  // An unknown user can give a result of 0 with found left null, so both are tested. The strings
  // of the entry lie in buffer, so the directory is returned as a copy.
  if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_dir ? found->pw_dir : "";
}

}  // namespace qel
