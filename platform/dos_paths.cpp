/*
 * Turns DOS paths into host paths and host paths back into a drive with DOS names. ResolvePath
 * walks a DOS path one component at a time and has Lookup find the host entry for each;
 * LocateHostPath picks a drive by its root and names each component below it. Both take DOS names
 * from ListHostDirectory, so an alias reads the same in either direction. The listings and aliases
 * held there are the only state kept here between calls, and one mutex guards them.
 */
#include "platform/dos_paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/cp437_text.h"
#include "platform/dos_kernel.h"
#include "platform/dos_names.h"

namespace qel {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Empty parts are dropped, so "\DOCS\\A.TXT" gives DOCS and A.TXT. Leading and trailing separators
// leave no trace, and a caller that cares must test the text itself. The parts are views into
// `path` and must not outlive it.
std::vector<std::string_view> SplitDosPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    // The pass at i == size closes the last part, which has no separator after it.
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::vector<std::string> SplitHostPath(const std::string& path) {
  std::vector<std::string> parts;
  for (std::string_view p : SplitDosPath(path)) parts.emplace_back(p);
  return parts;
}

// What Lookup found. `mode` comes from stat, so a symbolic link shows the type of its target.
struct Entry {
  PathComponent component;
  mode_t mode = 0;
};

// A name for comparing without regard to case: ASCII and Latin-1 letters upper case.
std::u32string CaseFolded(std::string_view utf8) {
  std::u32string out;
  Utf8Decoder decoder;
  decoder.Decode(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), [&](char32_t c) {
    constexpr char32_t kLatinSmallFirst = 0xE0, kLatinSmallLast = 0xFE, kDivision = 0xF7;
    // Small letters lie 20h above their capitals: é (E9h) becomes É (C9h). F7h is the division
    // sign and would turn into the multiplication sign.
    if ((c >= U'a' && c <= U'z') || (c >= kLatinSmallFirst && c <= kLatinSmallLast && c != kDivision)) c -= 0x20;
    out += c;
  });
  return out;
}

// The host entry a DOS name designates in `host_dir`: the host name as written, else the
// entry whose DOS name (or alias) it is, else the one host name equal to it but for case.
// DOS names are code page 437 (a name typed with "é" is 82h), host names UTF-8; a name that
// came from the host (a command line) is UTF-8 already, so both readings are tried.
bool Lookup(const std::string& host_dir, std::string_view name, bool want_dos, Entry* out) {
  struct stat st;
  const std::string as_given(name), as_cp437 = Cp437ToUtf8(name);
  for (const std::string* exact : {&as_given, &as_cp437}) {
    if (stat(JoinHost(host_dir, *exact).c_str(), &st) != 0) continue;
    out->component.host = *exact;
    out->mode = st.st_mode;
    // Making a listing costs a pass over the directory, so an exact match fills in the DOS name
    // only on request; otherwise `component.dos` stays empty.
    if (want_dos) {
      auto listing = ListHostDirectory(host_dir);
      size_t at = listing->IndexOfHost(*exact);
      // An entry can exist and yet be absent from the listing, as when the directory may be
      // entered but not read.
      out->component.dos = at != HostListing::kNone ? listing->dos[at] : StandaloneShortName(*exact);
    }
    return true;
  }
  // `held` keeps the listing alive while the reference below is in use.
  auto held = ListHostDirectory(host_dir);
  const HostListing& listing = *held;
  std::string upper = UpperAscii(name);
  size_t found = listing.IndexOfDos(upper);
  if (found == HostListing::kNone) found = listing.host.size();
  if (found == listing.host.size()) {
    size_t matches = 0;
    const std::u32string folded = CaseFolded(as_given), folded_cp437 = CaseFolded(as_cp437);
    for (size_t i = 0; i < listing.host.size(); ++i) {
      const std::u32string host = CaseFolded(listing.host[i]);
      if (host == folded || host == folded_cp437) {
        found = i;
        ++matches;
      }
    }
    // Two host names that fold alike leave no way to choose, so an ambiguous name fails just as an
    // unknown one does.
    if (matches != 1) return false;
  }
  // The listing also holds dangling links, and an entry may have gone since it was made.
  if (stat(JoinHost(host_dir, listing.host[found]).c_str(), &st) != 0) return false;
  out->component = {listing.host[found], listing.dos[found]};
  out->mode = st.st_mode;
  return true;
}

bool IsPathPrefix(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  // The character after the root must end a component: "/a/doc" holds "/a/doc/x" but not
  // "/a/docs". Roots other than "/" must therefore carry no trailing slash.
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  // Callers take the empty string to mean that the path does not resolve.
  if (!real) return "";
  std::string out = real;
  free(real);
  return out;
}

// The deepest mapped root holding `path` (compared as written).
int DriveHolding(const DosFileSystem::State& s, const std::string& path, bool resolve_roots) {
  int best = -1;
  size_t best_length = 0;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (!s.drives[d].mapped) continue;
    std::string root = resolve_roots ? RealPath(s.drives[d].root) : s.drives[d].root;
    // An empty root would count as a prefix of any absolute path, so a root that does not resolve
    // is passed over.
    if (root.empty() || !IsPathPrefix(root, path)) continue;
    // With roots "/home" and "/home/dos", "/home/dos/x" goes to the second. Of equal roots the
    // lowest drive letter wins.
    if (best < 0 || root.size() > best_length) {
      best = d;
      best_length = root.size();
    }
  }
  return best;
}

// A directory whose time stamp is this very moment may change again within the same stamp.
bool ChangedJustNow(const struct stat& st) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  constexpr long kCoarseStampNs = 20'000'000;  // file systems stamp with the kernel's tick
  int64_t age_ns = (int64_t{now.tv_sec} - st.st_mtim.tv_sec) * 1'000'000'000 + (now.tv_nsec - st.st_mtim.tv_nsec);
  // A stamp 5 ms old (5,000,000 ns) counts as just now; so does one in the future, whose age is
  // negative.
  return age_ns < kCoarseStampNs;
}

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::shared_ptr<const HostListing> ListHostDirectory(const std::string& host_dir) {
  // The aliases given in each host directory, kept for the life of the process, and the last
  // listing of each directory with the state of the directory it was made from.
  struct Made {
    // Device and inode reveal another directory put at the same path, even if its time stamp is
    // equal.
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::shared_ptr<const HostListing> listing;
  };
  static std::mutex aliases_mutex;
  static std::map<std::string, std::map<std::string, std::string>> aliases;
  static std::map<std::string, Made> made;
  struct stat st;
  // Taken before the directory is read: a change during the read then moves the stamp past the
  // recorded one, and the next call reads again. `st` holds values only when `known` is true.
  const bool known = stat(host_dir.c_str(), &st) == 0;
  {
    std::lock_guard lock(aliases_mutex);
    auto it = made.find(host_dir);
    // A listing made within the directory's own time stamp may miss a change made in the
    // same instant: it is not reused.
    if (known && it != made.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
        it->second.modified.tv_sec == st.st_mtim.tv_sec && it->second.modified.tv_nsec == st.st_mtim.tv_nsec) {
      return it->second.listing;
    }
  }
  auto listing = std::make_shared<HostListing>();
  DIR* dir = opendir(host_dir.c_str());
  // This empty listing is not recorded, so the next call tries again.
  if (!dir) return listing;
  while (dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name == "." || name == ".." || IsReplacementName(name)) continue;
    listing->host.emplace_back(name);
  }
  closedir(dir);
  // ShortNames needs sorted input, and readdir promises no order.
  std::sort(listing->host.begin(), listing->host.end());
  // The directory is read without the lock, so two threads may list it at once; the aliases are
  // given out one thread at a time.
  std::lock_guard lock(aliases_mutex);
  listing->dos = ShortNames(listing->host, &aliases[host_dir]);
  listing->host_index.reserve(listing->host.size());
  listing->dos_index.reserve(listing->host.size());
  for (size_t i = 0; i < listing->host.size(); ++i) {
    listing->host_index.emplace(listing->host[i], i);
    listing->dos_index.emplace(listing->dos[i], i);
  }
  // Replacing a record does not disturb callers still holding the old listing, which is shared and
  // constant.
  if (known && !ChangedJustNow(st)) made[host_dir] = Made{st.st_dev, st.st_ino, st.st_mtim, listing};
  return listing;
}

// Works on the text alone and follows no links: "/a/./b//../c" becomes "/a/c", and ".." at the top
// is ignored.
std::string CleanHostPath(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[PATH_MAX];
    absolute = JoinHost(getcwd(cwd, sizeof cwd) ? cwd : "/", path);
  }
  std::vector<std::string> parts;
  for (std::string& p : SplitHostPath(absolute)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(p));
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The root itself gives an empty text, and no leading backslash is ever written.
std::string DosDirectoryText(const DirectoryPath& dir) {
  std::string text;
  for (const PathComponent& c : dir) {
    if (!text.empty()) text += '\\';
    text += c.dos;
  }
  return text;
}

uint16_t ResolvePath(const DosFileSystem::State& s, std::string_view text, PathKind kind,
                     ResolvedPath* out) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Asked while the drive prefix is still in the text; the prefix is cut off afterwards.
  int drive = s.DriveOfPath(text);
  if (drive < 0) return dos_error::kPathNotFound;
  if (text.size() >= 2 && text[1] == ':') text.remove_prefix(2);
  const Drive& d = s.drives[drive];
  if (!d.mapped) return dos_error::kNotReady;

  std::vector<std::string_view> parts = SplitDosPath(text);
  bool ends_in_separator = !text.empty() && IsSeparator(text.back());
  std::string_view last;
  if (kind != PathKind::kDirectory) {
    if (parts.empty() || ends_in_separator) {
      // "C:\DOCS\" names no entry. For kParent the same text goes on with an empty `last`, for
      // which find-first reports no file.
      if (kind == PathKind::kEntry) return dos_error::kFileNotFound;
    } else {
      last = parts.back();
      parts.pop_back();
    }
  }

  // "C:DOCS" starts at the drive's current directory, "C:\DOCS" at its root. `dir` is a copy, so
  // the walk leaves the current directory alone.
  DirectoryPath dir = (!text.empty() && IsSeparator(text[0])) ? DirectoryPath() : d.current;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!dir.empty()) dir.pop_back();
      continue;
    }
    Entry entry;
    // Wildcards are refused before the lookup, since a host name may really contain "?" or "*".
    if (HasWildcards(part) || !Lookup(s.HostPath(drive, dir), part, kind == PathKind::kDirectory, &entry) ||
        !S_ISDIR(entry.mode)) {
      return dos_error::kPathNotFound;
    }
    dir.push_back(std::move(entry.component));
  }

  // From here on a failure can leave `out` partly filled, so it is meaningful only when the result
  // is 0.
  out->drive = drive;
  out->host = s.HostPath(drive, dir);
  if (kind == PathKind::kParent) {
    out->last = std::string(last);
  } else if (kind == PathKind::kEntry) {
    Entry entry;
    if (last == "." || last == "..") {
      out->is_directory = true;
    } else if (HasWildcards(last) || !Lookup(out->host, last, false, &entry)) {
      return dos_error::kFileNotFound;
    } else {
      out->last = entry.component.host;
      out->host = JoinHost(out->host, out->last);
      out->is_directory = S_ISDIR(entry.mode);
      out->is_regular = S_ISREG(entry.mode);
    }
  } else {
    // A path without components, such as "\", went through no Lookup, so the directory is checked
    // here.
    struct stat st;
    if (stat(out->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
    out->is_directory = true;
  }
  out->directory = std::move(dir);
  return 0;
}

// On false neither output has been touched.
bool LocateHostPath(const DosFileSystem::State& s, const std::string& host_path, int* drive,
                    DirectoryPath* components) {
  std::string path = CleanHostPath(host_path);
  int d = DriveHolding(s, path, false);
  if (d < 0) {
    // Through a symbolic link, perhaps: compare where both really are.
    path = RealPath(path);
    if (!path.empty()) d = DriveHolding(s, path, true);
    if (d < 0) return false;
  }
  // With a root "/mnt/c" that links to "/data/c", the path "/data/c/DOCS" lies only under the
  // resolved root, so that one is cut off and "/DOCS" remains.
  std::string root = IsPathPrefix(s.drives[d].root, path) ? s.drives[d].root : RealPath(s.drives[d].root);
  std::string below = root == "/" ? path : path.substr(root.size());
  components->clear();
  std::string host_dir = root;
  for (std::string& name : SplitHostPath(below)) {
    auto listing = ListHostDirectory(host_dir);
    size_t at = listing->IndexOfHost(name);
    // The path need not exist: a name missing from the listing gets the DOS name it would have
    // alone.
    std::string dos = at != HostListing::kNone ? listing->dos[at] : StandaloneShortName(name);
    // Must precede the next line, which moves `name` away.
    host_dir = JoinHost(host_dir, name);
    components->push_back({std::move(name), std::move(dos)});
  }
  *drive = d;
  return true;
}

}  // namespace qel
