#include "platform/dos_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <functional>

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
// came from the host (a command line) is UTF-8 already, so both readings are tried. The
// directory is read through only when neither the table of aliases nor the name's plain
// upper- and lower-case forms find it.
bool Lookup(const DosFileSystem::State& s, const std::string& host_dir, std::string_view name, bool want_dos,
            Entry* out) {
  HostFiles& files = s.files();
  struct stat st;
  const std::string as_given(name), as_cp437 = Cp437ToUtf8(name);
  for (const std::string* exact : {&as_given, &as_cp437}) {
    if (files.Stat(JoinHost(host_dir, *exact), &st) != 0) continue;
    out->component.host = *exact;
    out->mode = st.st_mode;
    if (want_dos) out->component.dos = NamesOfDirectory(s, host_dir)->DosNameOf(*exact);
    return true;
  }
  auto names = NamesOfDirectory(s, host_dir);
  const std::string upper = UpperAscii(name);
  auto found = [&](const std::string& host) {
    if (files.Stat(JoinHost(host_dir, host), &st) != 0) return false;
    out->component = {host, names->DosNameOf(host)};
    out->mode = st.st_mode;
    return true;
  };
  if (std::string host = names->HostOfDosName(upper); !host.empty()) return found(host);
  // A name that fits 8.3 and is not in the table is its own DOS name: its host form differs
  // from the DOS name only in the case of its letters.
  if (FitsShortName(upper)) {
    const std::string lower = [&] {
      std::string text = upper;
      for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return text;
    }();
    for (const std::string* candidate : {&upper, &lower}) {
      if (!names->Holds(*candidate) && files.Stat(JoinHost(host_dir, *candidate), &st) == 0) return found(*candidate);
    }
  }
  auto dir = files.OpenDirectory(host_dir);
  if (!dir) return false;
  size_t matches = 0;
  std::string entry, match;
  const std::u32string folded = CaseFolded(as_given), folded_cp437 = CaseFolded(as_cp437);
  while (dir->Next(&entry)) {
    if (!ShownEntry(entry)) continue;
    if (FitsShortName(entry) && !names->Holds(entry) && UpperAscii(entry) == upper) {
      match = entry;  // the DOS name is unique in its directory
      matches = 1;
      break;
    }
    const std::u32string host = CaseFolded(entry);
    if (host == folded || host == folded_cp437) {
      match = entry;
      ++matches;
    }
  }
  dir.reset();
  return matches == 1 && found(match);
}

bool IsPathPrefix(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  // The character after the root must end a component: "/a/doc" holds "/a/doc/x" but not
  // "/a/docs". Roots other than "/" must therefore carry no trailing slash.
  return path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/');
}

// The deepest mapped root holding `path` (compared as written).
int DriveHolding(const DosFileSystem::State& s, const std::string& path, bool resolve_roots) {
  int best = -1;
  size_t best_length = 0;
  for (int d = 0; d < kDriveLetters; ++d) {
    if (!s.drives[d].mapped) continue;
    std::string root = resolve_roots ? s.files().RealPath(s.drives[d].root) : s.drives[d].root;
    if (root.empty() || !IsPathPrefix(root, path)) continue;
    if (best < 0 || root.size() > best_length) {
      best = d;
      best_length = root.size();
    }
  }
  return best;
}

// A directory whose time stamp is this very moment may change again within the same stamp.
bool ChangedJustNow(HostFiles& files, const struct stat& st) {
  constexpr int64_t kCoarseStampNs = 20'000'000;  // file systems stamp with the kernel's tick
  const int64_t stamp_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return files.FileTimeNowNs() - stamp_ns < kCoarseStampNs;
}

}  // namespace

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool ShownEntry(std::string_view name) { return name != "." && name != ".." && !IsReplacementName(name); }

DirectoryNames::DirectoryNames(std::string arena, const DirectoryNames* earlier) : arena_(std::move(arena)) {
  for (size_t at = 0; at < arena_.size(); at = arena_.find('\0', at) + 1) host_at_.push_back(static_cast<uint32_t>(at));
  std::sort(host_at_.begin(), host_at_.end(), [&](uint32_t a, uint32_t b) {
    return std::string_view(arena_.data() + a) < std::string_view(arena_.data() + b);
  });
  dos_.assign(host_at_.size(), DosName{});
  ShortNameSource source;
  source.count = host_at_.size();
  source.name_at = [&](size_t i) { return Host(i); };
  if (earlier) {
    source.remembered = [&](std::string_view host) {
      size_t at = earlier->Find(host);
      return at == earlier->host_at_.size() ? std::string_view() : earlier->Dos(at);
    };
    source.each_remembered = [&](const std::function<void(std::string_view)>& take) {
      for (size_t i = 0; i < earlier->dos_.size(); ++i) take(earlier->Dos(i));
    };
  }
  GiveShortNames(source, [&](size_t i, std::string_view name) {
    std::memcpy(dos_[i].data(), name.data(), std::min(name.size(), dos_[i].size()));
  });
  by_dos_.resize(host_at_.size());
  for (uint32_t i = 0; i < by_dos_.size(); ++i) by_dos_[i] = i;
  std::sort(by_dos_.begin(), by_dos_.end(), [&](uint32_t a, uint32_t b) { return Dos(a) < Dos(b); });
}

size_t DirectoryNames::Find(std::string_view host_name) const {
  auto it = std::lower_bound(host_at_.begin(), host_at_.end(), host_name,
                             [&](uint32_t at, std::string_view name) { return std::string_view(arena_.data() + at) < name; });
  if (it == host_at_.end() || std::string_view(arena_.data() + *it) != host_name) return host_at_.size();
  return static_cast<size_t>(it - host_at_.begin());
}

std::string DirectoryNames::DosNameOf(std::string_view host_name) const {
  size_t at = Find(host_name);
  return at < host_at_.size() ? std::string(Dos(at)) : StandaloneShortName(host_name);
}

std::string DirectoryNames::HostOfDosName(std::string_view dos_name) const {
  auto it = std::lower_bound(by_dos_.begin(), by_dos_.end(), dos_name,
                             [&](uint32_t i, std::string_view name) { return Dos(i) < name; });
  if (it == by_dos_.end() || Dos(*it) != dos_name) return "";
  return std::string(Host(*it));
}

bool DirectoryNames::Holds(std::string_view host_name) const { return Find(host_name) < host_at_.size(); }

std::shared_ptr<const DirectoryNames> NamesOfDirectory(const DosFileSystem::State& s, const std::string& host_dir) {
  HostFiles& files = s.files();
  struct stat st;
  const bool known = files.Stat(host_dir, &st) == 0;
  auto made = s.names.find(host_dir);
  // Names made within the directory's own time stamp may miss a change made in the same
  // instant: they are not reused.
  if (known && made != s.names.end() && made->second.device == st.st_dev && made->second.inode == st.st_ino &&
      made->second.modified.tv_sec == st.st_mtim.tv_sec && made->second.modified.tv_nsec == st.st_mtim.tv_nsec) {
    return made->second.names;
  }
  // First pass: the names that do not fit 8.3 or carry the alias mark, and a hash of every
  // other name's upper-case form, to find the names that differ only in case.
  std::string special;  // the names for the table, each ended by a zero byte
  std::vector<uint64_t> hashes;
  const std::hash<std::string> hash;
  if (auto dir = files.OpenDirectory(host_dir)) {
    std::string name;
    while (dir->Next(&name)) {
      if (!ShownEntry(name)) continue;
      if (!FitsShortName(name) || name.find('~') != std::string::npos) {
        special.append(name).push_back('\0');
      } else {
        hashes.push_back(hash(UpperAscii(name)));
      }
    }
  }
  std::sort(hashes.begin(), hashes.end());
  std::vector<uint64_t> twins;
  for (size_t i = 1; i < hashes.size(); ++i) {
    if (hashes[i] == hashes[i - 1] && (twins.empty() || twins.back() != hashes[i])) twins.push_back(hashes[i]);
  }
  hashes = {};
  // Second pass, only where two names may be twins: take them into the table too.
  if (!twins.empty()) {
    if (auto dir = files.OpenDirectory(host_dir)) {
      std::string name;
      while (dir->Next(&name)) {
        if (ShownEntry(name) && FitsShortName(name) && name.find('~') == std::string::npos &&
            std::binary_search(twins.begin(), twins.end(), hash(UpperAscii(name)))) {
          special.append(name).push_back('\0');
        }
      }
    }
  }
  special.shrink_to_fit();
  auto names = std::make_shared<const DirectoryNames>(std::move(special),
                                                      made != s.names.end() ? made->second.names.get() : nullptr);
  if (!known) return names;
  if (ChangedJustNow(files, st)) {
    // Kept for the aliases it gave, not for reuse as it stands.
    s.names[host_dir] = MadeNames{0, 0, {}, names};
  } else {
    s.names[host_dir] = MadeNames{st.st_dev, st.st_ino, st.st_mtim, names};
  }
  return names;
}

std::string CleanHostPath(HostFiles& files, const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') absolute = JoinHost(files.WorkingDirectory(), path);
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
      if (kind == PathKind::kEntry) return dos_error::kFileNotFound;
    } else {
      last = parts.back();
      parts.pop_back();
    }
  }

  DirectoryPath dir = (!text.empty() && IsSeparator(text[0])) ? DirectoryPath() : d.current;
  for (std::string_view part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!dir.empty()) dir.pop_back();
      continue;
    }
    Entry entry;
    if (HasWildcards(part) || !Lookup(s, s.HostPath(drive, dir), part, kind == PathKind::kDirectory, &entry) ||
        !S_ISDIR(entry.mode)) {
      return dos_error::kPathNotFound;
    }
    dir.push_back(std::move(entry.component));
  }

  out->drive = drive;
  out->host = s.HostPath(drive, dir);
  if (kind == PathKind::kParent) {
    out->last = std::string(last);
  } else if (kind == PathKind::kEntry) {
    Entry entry;
    if (last == "." || last == "..") {
      out->is_directory = true;
    } else if (HasWildcards(last) || !Lookup(s, out->host, last, false, &entry)) {
      return dos_error::kFileNotFound;
    } else {
      out->last = entry.component.host;
      out->host = JoinHost(out->host, out->last);
      out->is_directory = S_ISDIR(entry.mode);
      out->is_regular = S_ISREG(entry.mode);
    }
  } else {
    struct stat st;
    if (s.files().Stat(out->host, &st) != 0 || !S_ISDIR(st.st_mode)) return dos_error::kPathNotFound;
    out->is_directory = true;
  }
  out->directory = std::move(dir);
  return 0;
}

bool LocateHostPath(const DosFileSystem::State& s, const std::string& host_path, int* drive,
                    DirectoryPath* components) {
  std::string path = CleanHostPath(s.files(), host_path);
  int d = DriveHolding(s, path, false);
  if (d < 0) {
    // Through a symbolic link, perhaps: compare where both really are.
    path = s.files().RealPath(path);
    if (!path.empty()) d = DriveHolding(s, path, true);
    if (d < 0) return false;
  }
  std::string root = IsPathPrefix(s.drives[d].root, path) ? s.drives[d].root : s.files().RealPath(s.drives[d].root);
  std::string below = root == "/" ? path : path.substr(root.size());
  components->clear();
  std::string host_dir = root;
  for (std::string& name : SplitHostPath(below)) {
    std::string dos = NamesOfDirectory(s, host_dir)->DosNameOf(name);
    host_dir = JoinHost(host_dir, name);
    components->push_back({std::move(name), std::move(dos)});
  }
  *drive = d;
  return true;
}

}  // namespace qel
