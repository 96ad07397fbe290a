// The names on the command line.
//
// The names are the ones the user's shell passed (the machine's arguments), so a name with
// blanks stays one name. Each is first taken as a host path; only a name that names nothing
// on the host is a DOS name or pattern, read as the command tail gives it: one "/" before it
// is skipped (a name with it that names something on the host keeps it, as "/tmp/a.txt"
// does), and "*" and "?" make it a search.
//
// One DOS name of the form "D:\DIR\NAME" (the form the caution names) selects drive D and
// makes D:\DIR the current directory, as the search and the names it finds are then taken
// from there. Any other form ("NAME", "DIR\NAME", "D:NAME") is taken relative to the current
// drive and directory and changes neither. A DOS name longer than 75 characters is refused.
//
// Two or more names are listed one after the other under one header (file_loop.cpp); they
// change no drive or directory, so every name is taken from where the program started.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "bytefix/state.h"
#include "platform/cp437_text.h"
#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"

namespace qel::bytefix {
namespace {

constexpr char kSwitch = '/';

bool HasDriveAndRoot(std::string_view spec) {
  return spec.size() >= 3 && std::isalpha(static_cast<unsigned char>(spec[0])) && spec[1] == ':' &&
         spec[2] == '\\';
}

// Selects the drive of a full path and makes its directory the current one. A
// failure is left to the search or the open that follows, which then report it.
void EnterDirectoryOf(Machine& m, std::string_view spec) {
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(spec[0])));
  dos::SelectDrive(m, static_cast<uint8_t>(letter - 'A'));
  size_t last = spec.rfind('\\');
  size_t length = last == 2 ? 3 : last;  // "D:\NAME" is in the root, "D:\"
  std::array<char, kFileSpecMax + 1> directory{};
  std::memcpy(directory.data(), spec.data(), length);
  dos::ChangeDirectory(m, directory.data());
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool TakeFileSpec(BytefixState& s, std::string_view spec) {
  if (spec.size() > static_cast<size_t>(kFileSpecMax)) return false;
  std::memcpy(s.FileSpec.data(), spec.data(), spec.size());
  s.FileSpec[spec.size()] = 0;
  s.Wildcard = spec.find_first_of("*?") != std::string_view::npos;
  return true;
}

bool ParseCommandTail(Machine& m, BytefixState& s) {
  if (m.memory().Read8(dos::PspSegment(m), kPspTailOffset) == 0) return false;
  const std::vector<std::string>& names = m.config().arguments;
  if (names.size() >= 2) {
    s.SeveralNames = true;
    return true;
  }
  const std::string_view name = names.empty() ? std::string_view() : std::string_view(names[0]);
  if (TrimBlanks(name).empty()) return false;

  dos::Result<uint16_t> opened = OpenHostName(m, s, name);
  if (opened.ok() || !NamesNothing(opened.error)) {
    s.HostName = true;
    s.HostOpenError = opened.error;
    if (opened.ok()) s.OpenHandle = opened.value;
    s.ShownName = Utf8ToCp437(name);
    return true;
  }

  std::string_view spec = TrimBlanks(name);
  if (spec.front() == kSwitch) spec = TrimBlanks(spec.substr(1));
  if (spec.empty()) return false;
  if (!TakeFileSpec(s, spec)) EndPathnameTooLong(m, s);
  if (HasDriveAndRoot(spec)) EnterDirectoryOf(m, spec);
  return true;
}

}  // namespace qel::bytefix
