// The names the user's shell passes: host paths, relative to the directory the program started
// in or absolute, with blanks or characters outside ASCII as the host allows them. Each is
// opened through the DOS form the layer gives the host path ("C:\TMP\LONGNA~1.TXT"), so the
// program reads it with the same DOS calls as any other file. A file whose DOS path would be
// longer than a DOS call takes (a directory deeper than DOS's 63 characters), or that lies
// outside every drive, is opened from its own directory, which the layer then places on a
// drive of its own; the start directory is current again afterwards. A name holding a
// wildcard is left to the search (the DOS open would take the first file it matches).
#include <string>

#include "bytefix/state.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"

namespace qel::bytefix {
namespace {

constexpr size_t kDosPathMax = kOpenPathBytes - 1;

std::string AbsoluteHostPath(const BytefixState& s, std::string_view name) {
  if (name.starts_with('/')) return std::string(name);
  std::string path = s.StartHostDirectory;
  if (!path.ends_with('/')) path += '/';
  return path + std::string(name);
}

}  // namespace

bool NamesNothing(uint16_t dos_error) {
  return dos_error == dos_error::kFileNotFound || dos_error == dos_error::kPathNotFound;
}

dos::Result<uint16_t> OpenHostName(Machine& m, const BytefixState& s, std::string_view name) {
  // A name with "*" or "?" is a pattern for the search, never a host name.
  if (name.empty() || name.find_first_of("*?") != std::string_view::npos) return {.error = dos_error::kFileNotFound};
  const std::string host = AbsoluteHostPath(s, name);
  const std::string dos_path = m.files().DosPathOfHost(host);
  if (!dos_path.empty() && dos_path.size() <= kDosPathMax) return dos::Open(m, dos_path.c_str(), dos::Access::kRead);

  const size_t slash = host.rfind('/');
  const std::string directory = slash == 0 ? "/" : host.substr(0, slash);
  if (!m.files().FollowHostDirectory(directory)) return {.error = dos_error::kPathNotFound};
  const std::string placed = m.files().DosPathOfHost(host);
  const std::string entry = placed.substr(placed.rfind('\\') + 1);
  dos::Result<uint16_t> opened = dos::Open(m, entry.c_str(), dos::Access::kRead);
  m.files().FollowHostDirectory(s.StartHostDirectory);
  return opened;
}

}  // namespace qel::bytefix
