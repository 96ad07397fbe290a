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
  if (s.OpenPath[0] == 0) {
    Say(m, Markup().Blanks(1).Text("-  no filename given.").End());
  } else {
    Type(m, " ");
    TypeWithZero(m, s.OpenPath.data());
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

// Gives false for a file of a wildcard listing that cannot be opened (a pipe or a device
// among the files, one without read permission, one gone since the search): the listing
// says so on its row and goes on.
bool ProcessFile(Machine& m, BytefixState& s) {
  dos::Result<uint16_t> opened =
      dos::Open(m, s.OpenPath.data(), s.ChecksumOnly ? dos::Access::kRead : dos::Access::kReadWrite);
  if (!opened.ok() && s.Wildcard) return false;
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

}  // namespace

void FileLoop(Machine& m, BytefixState& s) {
  dos::SetDta(m, s.Dta.data());
  bool found_any = false;
  for (bool first = true;; first = false) {
    s.RangeCount = 0;
    s.FileCount = 0;
    s.Checksum = 0;
    // Several names: the next one's search starts when one has no (further) file.
    bool found = NextFile(m, s, first);
    while (!found && TakeNextSpec(m, s)) found = NextFile(m, s, true);
    if (!found) {
      if (found_any) EndOperationComplete(m, s);
      // The message takes the place of the count header.
      ScreenPos pos = bios::GetCursor(m);
      bios::SetCursor(m, ScreenPos(std::max(pos.Row() - 2, 0), pos.Col()));
      EndExiting(m, s, Markup().Lines(2).Blanks(1).Text("File or directory not found").End());
    }
    found_any = true;
    if (!ProcessFile(m, s)) {
      ShowUnopened(m, s);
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
