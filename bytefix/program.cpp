// The start and the end of the program, and the message and key helpers every step uses.
#include <algorithm>
#include <cstring>
#include <memory>

#include "bytefix/bytefix.h"
#include "bytefix/state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"
#include "viewer/text_markup.h"

namespace qel {
namespace bytefix {
namespace {

// The memory block keeps the program image and the work buffer (with 32 bytes to spare).
constexpr uint16_t kProgramParagraphs = 0x0100;
constexpr uint16_t kMemoryParagraphs = kProgramParagraphs + (kBlockSize + 32) / 16;
constexpr uint8_t kFoldToUpper = 0xDF;

void NoteStartDirectory(Machine& m, BytefixState& s) {
  s.StartDrive = dos::CurrentDrive(m);
  std::array<uint8_t, 64> directory{};
  if (dos::GetCurrentDirectory(m, 0, directory.data()) != 0) return;  // nothing to go back to
  char* out = s.StartDirectory.data();
  out[0] = static_cast<char>('A' + s.StartDrive);
  out[1] = ':';
  out[2] = '\\';
  size_t length = strnlen(reinterpret_cast<const char*>(directory.data()), directory.size() - 1);
  std::memcpy(out + 3, directory.data(), length);
  out[3 + length] = 0;
}

}  // namespace

void Say(Machine& m, std::string_view markup) { PrintMarkup(m, MarkupVariant::kBytefix, markup); }

void Type(Machine& m, std::string_view text) {
  for (char ch : text) bios::Teletype(m, static_cast<uint8_t>(ch));
}

KeyWord GetKey(Machine& m) {
  // Polls the keyboard until a key waits, a round of polls to each call of the layer.
  while (!bios::PollForKey(m, UINT16_MAX)) {
  }
  return bios::ReadKey(m);
}

uint8_t AskKey(Machine& m, std::string_view accepted) {
  for (;;) {
    uint8_t ch = GetKey(m).Char() & kFoldToUpper;
    if (ch != 0 && accepted.find(static_cast<char>(ch)) != std::string_view::npos) return ch;
  }
}

void EndProgram(Machine& m, BytefixState& s, std::string_view message) {
  if (s.OpenHandle) {
    dos::Close(m, *s.OpenHandle);
    s.OpenHandle.reset();
  }
  if (!message.empty()) Say(m, message);
  dos::SelectDrive(m, s.StartDrive);
  if (s.StartDirectory[0] != 0) dos::ChangeDirectory(m, s.StartDirectory.data());
  SetNormalCursor(m, s.Console);
  dos::Terminate(m, 0);
}

void EndExiting(Machine& m, BytefixState& s, std::string_view message) {
  if (!message.empty()) Say(m, message);
  EndProgram(m, s, Markup().Lines(2).Blanks(1).Text("Exiting.\r\n\r\n").End());
}

void EndPathnameTooLong(Machine& m, BytefixState& s) {
  EndProgram(m, s, Markup().Lines(2).Blanks(1).Text("Pathname too long.\r\n").End());
}

}  // namespace bytefix

void BytefixMain(Machine& m) {
  using namespace bytefix;
  auto state = std::make_unique<BytefixState>();
  BytefixState& s = *state;
  if (dos::ResizeBlock(m, dos::PspSegment(m), kMemoryParagraphs) != 0) {
    Say(m, Markup().Lines(2).Blanks(1).Text("Unable to allocate memory.\r\n").End());
    SetNormalCursor(m, s.Console);
    dos::Terminate(m, 0);
  }
  NoteStartDirectory(m, s);
  s.StartHostDirectory = m.files().CurrentHostDirectory();
  DetectDisplay(m, s.Console);
  bool from_command_line = ParseCommandTail(m, s);
  s.NormalAttribute = static_cast<Attribute>(bios::ReadCell(m) >> 8);
  if (from_command_line) {
    // The listing starts on the row of the command that started the program.
    s.ChecksumOnly = true;
    ScreenPos pos = bios::GetCursor(m);
    bios::SetCursor(m, ScreenPos(std::max(pos.Row() - 1, 0), pos.Col()));
    PrintCountHeader(m, s);
  } else {
    Dialogue(m, s);
  }
  FileLoop(m, s);
}

}  // namespace qel
