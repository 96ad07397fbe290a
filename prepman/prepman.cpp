#include "prepman/prepman.h"

#include <array>
#include <cstring>

#include "console/console.h"
#include "platform/bios.h"
#include "platform/cp437_text.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "viewer/manual_path.h"
#include "viewer/text_markup.h"

namespace qel {
namespace {

constexpr uint16_t kBlockSize = 1024;
constexpr uint16_t kProgramParagraphs = 0x0100;  // the program image with its data
// A paragraph is 16 bytes, so the buffer part is (1024 + 32) / 16 = 66 and the total 322
// paragraphs, or 5152 bytes.
constexpr uint16_t kMemoryParagraphs = kProgramParagraphs + (kBlockSize + 32) / 16;
constexpr uint8_t kHighBit = 0x80;
constexpr uint8_t kBlank = 0x20;
constexpr uint8_t kSmallDot = 0xF9;
constexpr int kDotColumn = 5;
constexpr int kStepsPerDot = 6;
constexpr int kSilentPhases = 2;
constexpr uint16_t kEndCursorShape = 0x0707;

void Say(Machine& m, const Markup& text) { PrintMarkup(m, MarkupVariant::kPrepman, text); }

// A message of its own (two new lines, five blanks, the text and CR LF), then the end.
[[noreturn]] void End(Machine& m) {
  bios::SetCursorShape(m, kEndCursorShape);
  dos::Terminate(m, 0);
}

[[noreturn]] void Fail(Machine& m, std::string_view text) {
  Say(m, Markup().Lines(2).Blanks(5).Text(text).Text("\r\n").End());
  End(m);
}

void PrintPath(Machine& m, const std::string& path) {
  for (char ch : path) bios::Teletype(m, static_cast<uint8_t>(ch));
}

// The manual as the user knows it on the host ("/home/ann/docs/MANUAL.QEL", the real case of
// its name when it exists), in code page 437; empty when the layer knows no host path for it.
std::string HostPathOf(Machine& m, const std::string& dos_path) {
  return Utf8ToCp437(m.files().HostPathOfDos(dos_path));
}

// The DOS path stays where the messages put it; the host path goes on the row below it.
[[noreturn]] void OpenFailure(Machine& m, const std::string& path) {
  Say(m, Markup().Lines(1).Blanks(1).Text("Unable to open file.").Lines(2).Blanks(1).End());
  PrintPath(m, path);
  if (std::string host = HostPathOf(m, path); !host.empty()) {
    Say(m, Markup().Lines(1).Blanks(1).End());
    PrintPath(m, host);
  }
  Say(m, Markup().Lines(1).Text(" is not found in the current directory.").Lines(2).Blanks(1).End());
  End(m);
}

// One dot every sixth step, after two silent rounds.
struct ProgressDots {
  int step = 0;
  int phase = 0;
  ScreenPos dot;

  void Step(Machine& m) {
    // Calls 6 and 12 only advance `phase`. The first dot appears at call 18, when 17 blocks are
    // done, and another follows every 6 calls.
    if (++step < kStepsPerDot) return;
    step = 0;
    if (phase < kSilentPhases) {
      ++phase;
      return;
    }
    bios::SetCursor(m, dot);
    bios::Teletype(m, kSmallDot);
    dot = ScreenPos(dot.Row(), dot.Col() + 1);
    // Row 25 is one below the last row, so the cursor is out of sight between dots.
    bios::SetCursor(m, ScreenPos(kScreenRows, 0));
  }
};

KeyWord WaitForKey(Machine& m) {
  // Polls the keyboard until a key waits, a round of polls to each call of the layer.
  while (!bios::PollForKey(m, UINT16_MAX)) {
  }
  return bios::ReadKey(m);
}

}  // namespace

void PrepqelMain(Machine& m) {
  if (dos::ResizeBlock(m, dos::PspSegment(m), kMemoryParagraphs) != 0) Fail(m, "Unable to allocate memory.");

  Attribute normal = static_cast<Attribute>(bios::ReadCell(m) >> 8);
  bios::ScrollUp(m, 0, normal, ScreenPos(0, 0), ScreenPos(kScreenRows - 1, kScreenCols - 1));
  bios::SetCursor(m, ScreenPos(0, 0));

  Say(m, Markup()
             .Lines(2).Blanks(5).Text("This program will prepare MANUAL.QEL for a printer unable to reproduce")
             .Lines(1).Blanks(5).Text("it correctly.  It will remove all high-bit characters from the file.")
             .Lines(2).Blanks(17).Text("MANUAL.QEL must be in the current directory.")
             .Lines(2).Blanks(5).Text("If that is your intent, and if you already have a backup, proceed with")
             .Lines(1).Blanks(5).Text("a 'Y' at the prompt.    Any other key terminates.")
             .Lines(2).Blanks(22).Text("CONTINUE ? (y/n) : ")
             .End());

  SetBlockCursor(m);
  KeyWord key = WaitForKey(m);
  bios::Teletype(m, key.Char());
  if ((key.Char() & 0xDF) != 'Y') {
    Say(m, Markup().Lines(2).Blanks(5).Text("Operation cancelled.\r\n\n").End());
    End(m);
  }

  std::string path;
  switch (BuildManualPath(m, path)) {
    case ManualPathResult::kBuilt: break;
    case ManualPathResult::kDirectoryUnreadable: OpenFailure(m, path);
    case ManualPathResult::kTooLong: Fail(m, "Pathname too long.");
  }
  dos::Result<uint16_t> opened = dos::Open(m, path.c_str(), dos::Access::kReadWrite);
  if (!opened.ok()) OpenFailure(m, path);
  uint16_t handle = opened.value;

  Say(m, Markup().Lines(2).Blanks(5).Text("Preparing ").End());
  PrintPath(m, path);
  if (std::string host = HostPathOf(m, path); !host.empty()) PrintPath(m, "  (" + host + ")");
  Say(m, Markup().Lines(1).End());
  ProgressDots dots;
  dots.dot = ScreenPos(bios::GetCursor(m).Row(), kDotColumn);

  std::array<uint8_t, kBlockSize> block;
  bool last_block = false;
  while (!last_block) {
    dots.Step(m);
    dos::Result<uint16_t> got = dos::Read(m, handle, block.data(), kBlockSize);
    if (!got.ok()) Fail(m, "Error reading file.");
    uint16_t length = got.value;
    if (length < kBlockSize) last_block = true;
    if (length == 0) break;  // the file is converted through to its end
    if (!dos::Seek(m, handle, dos::SeekFrom::kCurrent, -static_cast<int32_t>(length)).ok()) {
      Fail(m, "Error writing file.");
    }
    for (uint16_t i = 0; i < length; ++i) {
      if (block[i] >= kHighBit) block[i] = kBlank;
    }
    dos::Result<uint16_t> put = dos::Write(m, handle, block.data(), length);
    if (!put.ok() || put.value != length) Fail(m, "Error writing file.");
  }
  // The layer writes back what it still holds at the close: a failure there is a write error.
  if (dos::Close(m, handle) != 0) Fail(m, "Error writing file.");
  dots.Step(m);
  bios::SetCursor(m, ScreenPos(dots.dot.Row() + 2, 0));
  Say(m, Markup().Blanks(5).Text("  Operation complete.").Lines(2).End());
  End(m);
}

}  // namespace qel
