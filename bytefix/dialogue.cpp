// The interactive start: the caution, the file name, the choice of the checksum
// alone, and the parameters of an alteration.
#include "bytefix/state.h"
#include "platform/bios.h"
#include "viewer/text_markup.h"

namespace qel::bytefix {
namespace {

constexpr uint8_t kEnter = 0x0D;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kFirstAccepted = 0x20;
constexpr uint8_t kLastAccepted = 0x7A;  // "z"
constexpr uint8_t kFirstHighCode = 0x80;
constexpr uint8_t kCaseBit = 0x20;
constexpr std::string_view kRefused = ":,?*";
// Beyond "z", the characters DOS names may hold: "~" of the short aliases, and the braces.
constexpr std::string_view kNameCharsAfterZ = "{}~";

// Small letters of code page 437 with a capital there. The other codes from 80h stay as
// typed: clearing their bit 5 would make other letters of them (n with tilde into a with
// diaeresis), and the name would no longer be the file's.
struct CasePair {
  uint8_t small, capital;
};
constexpr CasePair kCp437Capitals[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};
constexpr int kDriveLength = 3;  // the letter and the automatic ":\"
constexpr int kLastColumn = 79;

constexpr std::string_view kCautionLines[] = {
    "CAUTION!!! Unless you use only the Checksum facility, this ",
    "program can permanently alter a file! Call that facility",
    "with parameters, i.e. 'BYTEFIX D:\\NEW\\MYFILE.TXT'. Wildcards",
    "OK. You may discontinue now if you need to back up the file",
    "you intend to process in other ways.",
};

void Echo(Machine& m, uint8_t ch) { bios::Teletype(m, ch); }

bool Accepted(uint8_t ch) {
  bool in_range = (ch >= kFirstAccepted && ch <= kLastAccepted) || ch >= kFirstHighCode ||
                  (ch != 0 && kNameCharsAfterZ.find(static_cast<char>(ch)) != std::string_view::npos);
  return in_range && kRefused.find(static_cast<char>(ch)) == std::string_view::npos;
}

// Lower-case letters become capitals, in code page 437 as in ASCII.
uint8_t Folded(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<uint8_t>(ch & ~kCaseBit);
  for (const CasePair& pair : kCp437Capitals) {
    if (ch == pair.small) return pair.capital;
  }
  return ch;
}

// Backspace echoed, and a blank under the cursor; an entry that wrapped onto the next row is
// followed back to the end of the row above.
void EraseLastCharacter(Machine& m) {
  ScreenPos pos = bios::GetCursor(m);
  if (pos.Col() > 0) {
    bios::Teletype(m, kBackspace);
  } else if (pos.Row() > 0) {
    bios::SetCursor(m, ScreenPos(pos.Row() - 1, kLastColumn));
  }
  bios::WriteChar(m, ' ', 1);
}

std::optional<uint8_t> AskValue(Machine& m, std::string_view prompt, int lines) {
  Say(m, Markup().Lines(lines).Blanks(10).Text(prompt).End());
  return ReadNumber(m);
}

}  // namespace

void Dialogue(Machine& m, BytefixState& s) {
  ClearScreen(m, s);
  Markup caution;
  for (std::string_view line : kCautionLines) caution.Lines(2).Blanks(10).Text(line);
  Say(m, caution.Lines(2).Blanks(24).Text(" Continue (y/n)? ").End());
  SetBlockCursor(m);
  if (AskKey(m, "YN") == 'N') {
    EndProgram(m, s, Markup().Lines(2).Blanks(1).Text("Operation aborted by user.").Lines(2).End());
  }
  Echo(m, 'Y');
  Say(m, Markup()
             .Lines(2)
             .Blanks(16)
             .Text("Enter the complete filespec of the file to process.")
             .Lines(2)
             .Blanks(16)
             .Text("Path\\filename : ")
             .End());
  ReadFileSpec(m, s);

  Say(m, Markup().Lines(2).Blanks(21).Text("Checksum only? (y/n) :").End());
  uint8_t answer = AskKey(m, "YN");
  Echo(m, answer);
  if (answer == 'Y') {
    s.ChecksumOnly = true;
    PrintCountHeader(m, s);
  }
}

void ReadFileSpec(Machine& m, BytefixState& s) {
  const ScreenPos start = bios::GetCursor(m);
  char* spec = s.FileSpec.data();
  int length = 0;
  for (;;) {
    KeyWord key = GetKey(m);
    if (IsExtendedKey(key)) continue;
    uint8_t ch = key.Char();
    if (ch == kEnter) break;
    if (ch == kBackspace) {
      if (length == 0) continue;
      EraseLastCharacter(m);
      if (--length == kDriveLength - 1) {  // the automatic backslash went: start again
        bios::SetCursor(m, start);
        bios::WriteChar(m, ' ', kDriveLength - 1);
        length = 0;
      }
      continue;
    }
    if (!Accepted(ch)) continue;
    ch = Folded(ch);
    if (length == 0) {
      spec[0] = static_cast<char>(ch);
      spec[1] = ':';
      spec[2] = '\\';
      length = kDriveLength;
      Type(m, std::string_view(spec, kDriveLength));
      continue;
    }
    Echo(m, ch);
    spec[length++] = static_cast<char>(ch);
    if (length > kFileSpecMax) {
      spec[length] = 0;
      EndPathnameTooLong(m, s);
    }
  }
  spec[length] = 0;
}

void AskParameters(Machine& m, BytefixState& s) {
  Say(m, Markup()
             .Lines(2)
             .Blanks(10)
             .Text("By default, Ascii characters from 127 to 255 are (R)eplaced ")
             .Lines(1)
             .Blanks(10)
             .Text("with spaces (032). These parameters may be changed.")
             .Lines(2)
             .Blanks(16)
             .Text("Are these defaults acceptable? (y/n): ")
             .End());
  uint8_t answer = AskKey(m, "YN");
  Echo(m, answer);
  if (answer == 'N') {
    // An entry left empty keeps the value it would have replaced.
    ClearScreen(m, s);
    s.LowValue = AskValue(m, "Enter  LOWEST  Ascii value to be altered (0-255): ", 2).value_or(s.LowValue);
    s.HighValue = AskValue(m, "Enter  HIGHEST Ascii value to be altered (0-255): ", 1).value_or(s.HighValue);
    if (s.HighValue < s.LowValue) {
      EndExiting(m, s,
                 Markup().Lines(2).Blanks(1).Text("High and low limits incorrect. No replacements would occur.").End());
    }
    s.AlterValue = AskValue(m, "Enter the character you will ALTER with  (0-255): ", 1).value_or(s.AlterValue);
  }

  Markup question;
  question.Lines(2).Blanks(14).Text("Do you want characters :");
  for (const OperationName& name : kOperationNames) question.Lines(1).Blanks(37).Text(name.text);
  Say(m, question.Lines(1).Blanks(5).Text("with the value given? (R/A/O/X) : ").End());
  uint8_t choice = AskKey(m, "RAOX");
  Echo(m, choice);
  s.AlterOperation = static_cast<Operation>(choice);
}

}  // namespace qel::bytefix
