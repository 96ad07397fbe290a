// Directory search: DOS functions 1Ah (set the disk transfer area), 4Eh (find first) and 4Fh
// (find next). A search reads its directory as it goes, one entry at a time, in the host's
// order of the directory (as DOS gives its directory's order), so a directory of any size
// costs one entry; the disk transfer area carries the search's number and position in its
// reserved bytes, as DOS keeps its search state there, so a find-next with the same area goes
// on where the last one stopped.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "platform/dos.h"
#include "platform/dos_file_system_state.h"
#include "platform/dos_kernel.h"
#include "platform/dos_names.h"
#include "platform/dos_paths.h"
#include "platform/interrupts.h"

namespace qel {
namespace {

// Directory-entry attributes.
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolumeLabel = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kSelectedOnly = kHidden | kSystem | kDirectory;  // shown only when asked for

// The reserved bytes of the disk transfer area, as this layer fills them.
constexpr int kDtaDrive = 0;
constexpr int kDtaPattern = 1;    // 11 bytes
constexpr int kDtaSearchAttributes = 12;
constexpr int kDtaSearchId = 13;  // dword
constexpr int kDtaNextIndex = 17; // dword
constexpr size_t kMaxSearches = 32;

constexpr int kDosEpochYear = 1980;
constexpr int kDosLastYear = 2107;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// The host's modification time as DOS packs it, in local time, held to DOS's years.
void PackTime(time_t t, FoundEntry* e) {
  tm local{};
  localtime_r(&t, &local);
  int year = local.tm_year + 1900;
  if (year < kDosEpochYear) {
    year = kDosEpochYear;  // 1980-01-01 00:00:00
    local = tm{};
    local.tm_mday = 1;
  } else if (year > kDosLastYear) {
    year = kDosLastYear;  // 2107-12-31 23:59:58
    local = tm{};
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  e->time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  e->date = static_cast<uint16_t>(((year - kDosEpochYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

uint8_t AttributesOf(const std::string& host_name, const struct stat& st) {
  uint8_t a = 0;
  if (S_ISDIR(st.st_mode)) a |= kDirectory;
  else if (!S_ISREG(st.st_mode)) a |= kSystem;  // devices, pipes and sockets are no DOS files
  if (host_name.starts_with('.')) a |= kHidden;
  if ((st.st_mode & 0222) == 0) a |= kReadOnly;
  return a;
}

bool Wanted(uint8_t entry_attributes, uint16_t asked) { return (entry_attributes & kSelectedOnly & ~asked) == 0; }

FoundEntry EntryFor(const std::string& dos_name, uint8_t attributes, const struct stat& st) {
  FoundEntry e;
  e.name = dos_name;
  e.attributes = attributes;
  e.size = S_ISREG(st.st_mode) ? static_cast<uint32_t>(std::min<uint64_t>(st.st_size, UINT32_MAX)) : 0;
  PackTime(st.st_mtime, &e);
  return e;
}

// The next entry of the search that its pattern and attributes select ("." and ".." first
// below a root, as DOS keeps them); false at the end of the directory.
bool NextEntry(HostFiles& files, Search& search, FoundEntry* out) {
  struct stat st;
  while (search.dots_left > 0) {
    const char* dots = search.dots_left == 2 ? "." : "..";
    --search.dots_left;
    if (Matches(search.pattern, EntryOf(dots)) && files.Stat(search.host_dir, &st) == 0) {
      *out = EntryFor(dots, kDirectory, st);
      return true;
    }
  }
  if (!search.stream) return false;
  std::string name;
  while (search.stream->Next(&name)) {
    if (!ShownEntry(name)) continue;
    std::string dos = search.names->DosNameOf(name);
    if (!Matches(search.pattern, EntryOf(dos))) continue;
    if (files.Stat(JoinHost(search.host_dir, name), &st) != 0) continue;  // a dangling link
    uint8_t attributes = AttributesOf(name, st);
    if (!Wanted(attributes, search.attributes)) continue;
    *out = EntryFor(dos, attributes, st);
    return true;
  }
  search.stream.reset();  // the end: the directory is closed at once
  return false;
}

// Starts (or starts again) the search from the directory's first entry.
void Rewind(const DosFileSystem::State& s, Search& search) {
  search.dots_left = search.below_root && (search.attributes & kDirectory) ? 2 : 0;
  search.returned = 0;
  search.names = NamesOfDirectory(s, search.host_dir);
  search.stream = s.files().OpenDirectory(search.host_dir);
}

void FillDta(uint8_t* dta, const FoundEntry& e, uint32_t search_id, uint32_t next_index) {
  Put32(dta + kDtaSearchId, search_id);
  Put32(dta + kDtaNextIndex, next_index);
  dta[dos::kDtaAttribute] = e.attributes;
  Put16(dta + dos::kDtaTime, e.time);
  Put16(dta + dos::kDtaDate, e.date);
  Put32(dta + dos::kDtaSize, e.size);
  std::memset(dta + dos::kDtaName, 0, dos::kDtaBytes - dos::kDtaName);
  std::memcpy(dta + dos::kDtaName, e.name.data(), std::min(e.name.size(), kShortNameChars));
}

void SetDta(Machine& m, Regs& r) { m.dos().SetDta(r.ptr); }

void FindFirst(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  auto* dta = static_cast<uint8_t*>(m.dos().Dta());
  std::string spec;
  if (!dta || !TakeDosString(r.ptr, &spec)) return SetDosError(r, dos_error::kPathNotFound);
  if (uint16_t error = s.CheckDrive(spec)) return SetDosError(r, error);
  // A volume-label search finds nothing: the host's directories have no labels.
  if (r.cx & kVolumeLabel) return SetDosError(r, dos_error::kNoMoreFiles);

  uint16_t error = 0;
  Search search;
  FoundEntry first;
  bool found = false;
  DiskCall(&m, [&] {
    ResolvedPath where;
    error = ResolvePath(s, spec, PathKind::kParent, &where);
    if (error != 0) return;
    search.pattern = PatternOf(where.last);
    search.attributes = r.cx;
    search.host_dir = where.host;
    search.below_root = !where.directory.empty();
    if (where.last.empty()) return;
    Rewind(s, search);
    found = NextEntry(s.files(), search, &first);
  });
  if (error != 0) return SetDosError(r, error);
  if (!found) return SetDosError(r, dos_error::kFileNotFound);

  search.id = s.next_search_id++;
  search.returned = 1;
  dta[kDtaDrive] = static_cast<uint8_t>(s.DriveOfPath(spec) + 1);
  std::memcpy(dta + kDtaPattern, search.pattern.data(), search.pattern.size());
  dta[kDtaSearchAttributes] = static_cast<uint8_t>(r.cx);
  FillDta(dta, first, search.id, 1);
  s.searches.push_back(std::move(search));
  if (s.searches.size() > kMaxSearches) s.searches.pop_front();
}

void FindNext(Machine& m, Regs& r) {
  DosFileSystem::State& s = m.files().state();
  auto* dta = static_cast<uint8_t*>(m.dos().Dta());
  if (!dta) return SetDosError(r, dos_error::kNoMoreFiles);
  uint32_t id = Get32(dta + kDtaSearchId);
  uint32_t index = Get32(dta + kDtaNextIndex);
  for (auto it = s.searches.begin(); it != s.searches.end(); ++it) {
    if (it->id != id) continue;
    FoundEntry entry;
    bool found = false;
    DiskCall(&m, [&] {
      // An area copied from an earlier point of the search goes on from there: the
      // directory is read again up to it.
      if (index != it->returned) {
        Rewind(s, *it);
        while (it->returned < index && NextEntry(s.files(), *it, &entry)) ++it->returned;
      }
      found = it->returned == index && NextEntry(s.files(), *it, &entry);
    });
    // A finished search keeps its place (its directory is closed): a copy of an earlier
    // area may still go on from its point, as the area alone says where DOS is.
    if (!found) break;
    it->returned = index + 1;
    FillDta(dta, entry, id, index + 1);
    return;
  }
  SetDosError(r, dos_error::kNoMoreFiles);
}

}  // namespace

void InstallDosSearch(DosKernel& dos) {
  dos.Register(dos_fn::kSetDta, SetDta);
  dos.Register(dos_fn::kFindFirst, FindFirst);
  dos.Register(dos_fn::kFindNext, FindNext);
}

}  // namespace qel
