// The work on the files: the search for the next file, its opening, the block loop that sums
// it or rewrites it in place, and the text test before the first rewrite.
//
// A rewrite reads a block, moves the file position back over it, alters it and writes it back.
// A block is either written whole or not at all: a failed or short write ends the program with
// "Error writing file.", and so does a failure to close the rewritten file (the layer writes
// buffered data then). The counts are shown after each block is written.
#include <algorithm>
#include <cstring>

#include "bytefix/state.h"
#include "platform/bios_data_area.h"
#include "platform/bios.h"
#include "platform/cp437_text.h"
#include "platform/dos.h"
#include "platform/machine.h"
#include "viewer/text_markup.h"

namespace qel::bytefix {
namespace {

constexpr uint16_t kSearchAttributes = 0x27;  // normal, read-only, hidden, system, archive
constexpr int kTextTestDivisor = 100;

[[noreturn]] void EndOperationComplete(Machine& m, BytefixState& s) {
  EndProgram(m, s, Markup().Lines(1).Blanks(1).Text("Operation complete.").Lines(1).End());
}

[[noreturn]] void EndReadError(Machine& m, BytefixState& s) {
  EndProgram(m, s, Markup().Lines(2).Blanks(1).Text("Error reading file.\r\n").End());
}

[[noreturn]] void EndWriteError(Machine& m, BytefixState& s) {
  EndProgram(m, s, Markup().Lines(1).Blanks(1).Text("Error writing file.\r\n").End());
}

// A zero-terminated text and its zero byte, which shows as a blank cell.
void TypeWithZero(Machine& m, const char* text) { Type(m, std::string_view(text, std::strlen(text) + 1)); }

std::string_view FoundName(const BytefixState& s) {
  const char* name = reinterpret_cast<const char*>(s.Dta.data() + dos::kDtaName);
  return std::string_view(name, strnlen(name, kFoundNameMax));
}

// A found name is opened in the directory the given name names.
void PathOfFoundName(BytefixState& s) {
  std::string_view spec = s.Spec();
  size_t directory = spec.rfind('\\');
  if (directory == std::string_view::npos) directory = spec.size() >= 2 && spec[1] == ':' ? 1 : std::string_view::npos;
  size_t prefix = directory == std::string_view::npos ? 0 : directory + 1;
  std::string_view name = FoundName(s);
  std::memcpy(s.OpenPath.data(), spec.data(), prefix);
  std::memcpy(s.OpenPath.data() + prefix, name.data(), name.size());
  s.OpenPath[prefix + name.size()] = 0;
}

// Gives false when the search has no (further) file.
bool NextFile(Machine& m, BytefixState& s, bool first) {
  if (!s.Wildcard) {
    std::memcpy(s.OpenPath.data(), s.FileSpec.data(), s.FileSpec.size());
    return true;
  }
  uint16_t error = first ? dos::FindFirst(m, s.FileSpec.data(), kSearchAttributes) : dos::FindNext(m);
  if (error != 0) return false;
  PathOfFoundName(s);
  return true;
}

[[noreturn]] void EndUnableToOpen(Machine& m, BytefixState& s) {
  Say(m, Markup().Lines(1).Blanks(1).Text("Unable to open file ").End());
  const char* name = s.HostName ? s.ShownName.c_str() : s.OpenPath.data();
  if (name[0] == 0) {
    Say(m, Markup().Blanks(1).Text("-  no filename given.").End());
  } else {
    Type(m, " ");
    TypeWithZero(m, name);
  }
  EndExiting(m, s);
}

// The progress is drawn on the first block, then whenever the timer tick has moved on since
// the last drawing, so drawing costs nothing measurable however fast the blocks come.
bool ProgressDue(Machine& m, BytefixState& s, bool first_block) {
  uint32_t tick = m.memory().Read32(bda::kSegment, bda::kTickCount);
  if (!first_block && tick == s.DrawnAtTick) return false;
  s.DrawnAtTick = tick;
  return true;
}

void BlockLoop(Machine& m, BytefixState& s) {
  const uint16_t handle = *s.OpenHandle;
  const Alteration alteration{s.LowValue, s.HighValue, s.AlterOperation, s.AlterValue};
  uint8_t* block = s.WorkBuffer.data();
  for (bool first = true;; first = false) {
    dos::Result<uint16_t> got = dos::Read(m, handle, block, kBlockSize);
    if (!got.ok()) EndReadError(m, s);
    const uint16_t length = got.value;
    if (length == 0) break;  // the end, at a multiple of the block size: nothing to do
    if (s.ChecksumOnly) {
      s.Checksum = static_cast<uint8_t>(s.Checksum + SumBytes(block, length));
      s.RangeCount += length;
    } else {
      if (!dos::Seek(m, handle, dos::SeekFrom::kCurrent, -int32_t{length}).ok()) EndWriteError(m, s);
      if (!s.TextTestDone && !TextTest(m, s, length)) EndExiting(m, s);  // the file stays unchanged
      s.RangeCount += AlterBytes(block, length, alteration);
      dos::Result<uint16_t> put = dos::Write(m, handle, block, length);
      if (!put.ok() || put.value != length) EndWriteError(m, s);
    }
    s.FileCount += length;
    if (length < kBlockSize) break;
    if (ProgressDue(m, s, first)) ShowCounts(m, s);
  }
  ShowCounts(m, s);
}

// Works through the file opened (or not) by `opened`. Gives false for a file of a listing
// that cannot be opened (a pipe or a device among the files, one without read permission,
// one gone since the search): the listing says so on its row and goes on.
bool ProcessFile(Machine& m, BytefixState& s, dos::Result<uint16_t> opened) {
  if (!opened.ok() && (s.Wildcard || s.SeveralNames)) return false;
  if (!opened.ok()) EndUnableToOpen(m, s);
  s.OpenHandle = opened.value;
  if (s.Altering()) AskParameters(m, s);
  BlockLoop(m, s);
  uint16_t close_error = dos::Close(m, *s.OpenHandle);
  s.OpenHandle.reset();
  if (close_error != 0 && s.Altering()) EndWriteError(m, s);
  if (s.RangeCount == 0) s.NoneFound = true;
  if (s.NoneFound && s.Altering()) {
    Say(m, Markup().Lines(2).Blanks(16).Text("No character(s) found in given range. ").End());
  }
  return true;
}

bool ProcessFile(Machine& m, BytefixState& s) {
  return ProcessFile(m, s, dos::Open(m, s.OpenPath.data(), s.ChecksumOnly ? dos::Access::kRead : dos::Access::kReadWrite));
}

void StartFile(BytefixState& s) {
  s.RangeCount = 0;
  s.FileCount = 0;
  s.Checksum = 0;
}

// One row of a listing: the counts and the checksum of the file, or what kept it from them;
// then the next row.
void ListFile(Machine& m, BytefixState& s, dos::Result<uint16_t> opened) {
  if (ProcessFile(m, s, opened)) {
    ShowChecksumLine(m, s);
  } else {
    ShowRowNote(m, s, "Unable to open file");
  }
  NextListingRow(m, s);
}

// One of several names given: a host file, else the files a DOS name or pattern finds, each
// on its row; a name that finds nothing has a row that says so.
void ListGivenName(Machine& m, BytefixState& s, std::string_view name) {
  StartFile(s);
  s.ShownName = Utf8ToCp437(name);
  dos::Result<uint16_t> opened = OpenHostName(m, s, name);
  if (opened.ok() || !NamesNothing(opened.error)) {
    ShowGivenName(m, s, s.ShownName);
    ListFile(m, s, opened);
    return;
  }
  std::string_view spec = name.starts_with('/') ? name.substr(1) : name;
  if (!TakeFileSpec(s, spec)) {
    ShowGivenName(m, s, s.ShownName);
    ShowRowNote(m, s, "Pathname too long.");
    NextListingRow(m, s);
    return;
  }
  s.Wildcard = true;  // searched, so a plain DOS name shows under the name its file has
  if (!NextFile(m, s, true)) {
    ShowGivenName(m, s, s.ShownName);
    ShowRowNote(m, s, "File or directory not found");
    NextListingRow(m, s);
    return;
  }
  do {
    ShowFoundName(m, s, FoundName(s));
    ListFile(m, s, dos::Open(m, s.OpenPath.data(), dos::Access::kRead));
    StartFile(s);
  } while (NextFile(m, s, false));
}

}  // namespace

void FileLoop(Machine& m, BytefixState& s) {
  dos::SetDta(m, s.Dta.data());
  if (s.SeveralNames) {
    for (const std::string& name : m.config().arguments) ListGivenName(m, s, name);
    EndOperationComplete(m, s);
  }
  if (s.HostName) {
    ProcessFile(m, s, {.value = s.OpenHandle.value_or(0), .error = s.HostOpenError});
    ShowChecksumLine(m, s);
    EndOperationComplete(m, s);
  }
  for (bool first = true;; first = false) {
    StartFile(s);
    if (!NextFile(m, s, first)) {
      if (!first) EndOperationComplete(m, s);
      // The message takes the place of the count header.
      ScreenPos pos = bios::GetCursor(m);
      bios::SetCursor(m, ScreenPos(std::max(pos.Row() - 2, 0), pos.Col()));
      EndExiting(m, s, Markup().Lines(2).Blanks(1).Text("File or directory not found").End());
    }
    if (!ProcessFile(m, s)) {
      ShowRowNote(m, s, "Unable to open file");
    } else {
      if (!s.ChecksumOnly) EndOperationComplete(m, s);
      ShowChecksumLine(m, s);
    }
    if (!s.Wildcard) EndOperationComplete(m, s);
    ShowFoundName(m, s, FoundName(s));
    NextListingRow(m, s);
  }
}

bool TextTest(Machine& m, BytefixState& s, uint16_t length) {
  s.TextTestDone = true;
  const uint8_t limit = static_cast<uint8_t>(length / kTextTestDivisor);
  // The last byte is not looked at: a CR there says nothing about what follows it.
  const uint8_t returns = CountCarriageReturns(s.WorkBuffer.data(), length - 1u);
  if (returns <= limit) {
    Say(m, Markup().Lines(2).Blanks(12).End());
    TypeWithZero(m, s.FileSpec.data());
    Say(m, Markup()
               .Text("DOES NOT APPEAR TO BE A TEXT FILE!")
               .Lines(2)
               .Blanks(20)
               .Text(" Continue anyway (y/n) : ")
               .End());
    uint8_t answer = AskKey(m, "YN");
    bios::Teletype(m, answer);
    if (answer == 'N') return false;
  }
  PrintCountHeader(m, s);
  return true;
}

}  // namespace qel::bytefix
