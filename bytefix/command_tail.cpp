// The file name given on the command line.
//
// Forms: "D:\DIR\NAME" (the form the caution names) selects drive D and makes D:\DIR the
// current directory, as the search and the names it finds are then taken from there. Any other
// form ("NAME", "DIR\NAME", "D:NAME") is taken relative to the current drive and directory and
// changes neither. A name longer than 75 characters is refused.
//
// Several names (the user's shell expands `bytefix *.*` before the program sees it) are each
// a file pattern of their own, searched and listed as a wildcard's files are, one after
// the other under one header; they change no drive or directory, so every name is taken from
// where the program started.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "bytefix/state.h"
#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"

namespace qel::bytefix {
namespace {

constexpr char kCarriageReturn = '\r';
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

}  // namespace

bool ParseCommandTail(Machine& m, BytefixState& s) {
  const uint16_t psp = dos::PspSegment(m);
  const uint8_t count = m.memory().Read8(psp, kPspTailOffset);
  if (count == 0) return false;
  std::string_view tail(reinterpret_cast<const char*>(m.memory().At(Memory::Linear(psp, kPspTailTextOffset))),
                        std::min<size_t>(count, kTailTextBytes));
  tail = tail.substr(0, tail.find(kCarriageReturn));

  // The arguments start behind the first blank; one switch character before them is skipped.
  size_t at = tail.find(' ');
  if (at == std::string_view::npos) at = 0;
  at = tail.find_first_not_of(' ', at);
  if (at == std::string_view::npos) return false;
  if (tail[at] == kSwitch) ++at;
  std::string_view spec = tail.substr(at);
  spec = spec.substr(0, spec.find_last_not_of(' ') + 1);
  if (spec.empty()) return false;
  if (spec.find(' ') != std::string_view::npos) {
    std::memcpy(s.MoreSpecs.data(), spec.data(), spec.size());
    s.MoreSpecs[spec.size()] = 0;
    s.MoreSpecsAt = 0;
    return TakeNextSpec(m, s);
  }
  if (spec.size() > kFileSpecMax) EndPathnameTooLong(m, s);

  std::memcpy(s.FileSpec.data(), spec.data(), spec.size());
  s.FileSpec[spec.size()] = 0;
  s.Wildcard = spec.find_first_of("*?") != std::string_view::npos;
  if (HasDriveAndRoot(spec)) EnterDirectoryOf(m, spec);
  return true;
}

bool TakeNextSpec(Machine& m, BytefixState& s) {
  std::string_view rest(s.MoreSpecs.data() + s.MoreSpecsAt);
  size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  rest.remove_prefix(start);
  std::string_view spec = rest.substr(0, rest.find(' '));
  if (spec.size() > kFileSpecMax) EndPathnameTooLong(m, s);
  std::memcpy(s.FileSpec.data(), spec.data(), spec.size());
  s.FileSpec[spec.size()] = 0;
  s.Wildcard = true;  // listed by a search, a plain name as its one match
  s.MoreSpecsAt += start + spec.size();
  return true;
}

}  // namespace qel::bytefix
