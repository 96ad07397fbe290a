// Choice S of the save notice: a copy of the program file on a drive the user picks.
//
// The command interpreter is a host shell, for which a DOS "copy" line means nothing. The
// line built is the one it runs: cp with the host paths of the program file and of the
// destination, both absolute (so neither can pass for an option), each in single quotes
// unless it holds only plain characters (a quote inside one closed, escaped and reopened),
// so no character of a path can become part of the command. The typed destination is a DOS
// path on a mapped drive; a drive no host directory stands behind is refused at once.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "console/console.h"
#include "keys/color_set.h"
#include "persist/save.h"
#include "platform/bios.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr Attribute kBoxAttribute = 0x0E;
constexpr int kHeadColumn = 11;
constexpr std::string_view kSaveHead = "   Save - >>>\x1A ";
constexpr std::string_view kCopyWord = "cp ";
constexpr int kMinEntryCells = 16;  // room kept on the row for the destination
constexpr std::string_view kShortened = "...";
constexpr uint8_t kReturn = 0x0D, kBackspace = 0x08, kEscape = 0x1B;

enum class Entry { kDone, kAbandoned };

// A path as the shell reads it: as it stands when every character is plain, else quoted.
std::string Quoted(const std::string& path) {
  bool plain = std::all_of(path.begin(), path.end(), [](char ch) {
    return std::isalnum(static_cast<unsigned char>(ch)) || std::strchr("/._-+,:@%", ch) != nullptr;
  });
  if (plain) return path;
  std::string out = "'";
  for (char ch : path) {
    if (ch == '\'') {
      out += "'\\''";
    } else {
      out += ch;
    }
  }
  return out + "'";
}

// A host path the command line can carry: printable ASCII only (the line is code page 437).
bool Typeable(const std::string& path) {
  return !path.empty() && std::all_of(path.begin(), path.end(), [](char ch) {
    return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F;
  });
}

class RowWriter {
 public:
  RowWriter(Machine& m, DataBlock& d, int row) : m_(m), d_(d), row_(row) {}
  int Column() const { return col_; }
  void At(int col) { col_ = col; }
  void Put(std::string_view text, Attribute attr) {
    ConsoleState& c = d_.Console;
    VideoOff(m_, c);
    CellRun row = VideoCellsAt(m_, c, row_);
    for (char ch : text) {
      if (col_ >= kScreenCols) break;
      row[col_].Set(static_cast<uint8_t>(ch), attr);
      ++col_;
    }
    VideoOn(m_, c);
    SetCursor(m_, ScreenPos(row_, std::min(col_, kScreenCols - 1)));
  }
  // Blanks from `col` to the end of the row, in the box colour.
  void ClearFrom(int col) {
    int keep = col_;
    col_ = col;
    Put(std::string(static_cast<size_t>(kScreenCols - col), ' '), kBoxAttribute);
    col_ = keep;
    SetCursor(m_, ScreenPos(row_, std::min(col_, kScreenCols - 1)));
  }

 private:
  Machine& m_;
  DataBlock& d_;
  int row_;
  int col_ = 0;
};

// A line of the box's blank last row, in the box colour.
void Note(Machine& m, DataBlock& d, int row, std::string_view text) {
  RowWriter note(m, d, row);
  note.ClearFrom(0);
  note.At(kHeadColumn);
  note.Put(text, kBoxAttribute);
}

// Steps 3 and 4: the drive letter (a mapped one), then the rest of the destination.
Entry ReadDestination(Machine& m, DataBlock& d, RowWriter& row, int note_row, int entry_col, int room,
                      std::string* dos_dest) {
  Attribute typed_attr = static_cast<Attribute>(CommandScreenColor(d) & 0x0F);
  for (;;) {
    row.ClearFrom(entry_col);
    row.At(entry_col);
    uint8_t letter = 0;
    while (letter == 0) {
      uint8_t ch = bios::ReadKey(m).Char();
      if (ch == kEscape) return Entry::kAbandoned;
      uint8_t upper = static_cast<uint8_t>(ch & ~0x20);
      if (upper < 'A' || upper > 'F') continue;
      if (!m.files().DriveMapped(upper - 'A')) {
        Note(m, d, note_row, std::string("Drive ") + static_cast<char>(upper) +
                                 ": is not mapped to a host directory (QEL_DRIVES).");
        continue;
      }
      Note(m, d, note_row, "");
      letter = upper;
    }
    *dos_dest = std::string(1, static_cast<char>(letter)) + ":\\";
    row.Put(*dos_dest, typed_attr);
    for (;;) {
      uint8_t ch = bios::ReadKey(m).Char();
      if (ch == kReturn) return Entry::kDone;
      if (ch == kEscape) return Entry::kAbandoned;
      if (ch == kBackspace) {
        dos_dest->pop_back();
        row.At(row.Column() - 1);
        row.Put(" ", kBoxAttribute);
        row.At(row.Column() - 1);
        if (dos_dest->size() == 2) break;  // only the drive was left: choose it again
        continue;
      }
      if (ch == 0 || ch > 'z' || static_cast<int>(dos_dest->size()) >= room) continue;
      if (ch >= 'A') ch = static_cast<uint8_t>(ch & ~0x20);
      *dos_dest += static_cast<char>(ch);
      row.Put(std::string_view(reinterpret_cast<const char*>(&ch), 1), typed_attr);
    }
  }
}

// Step 5: the line in the CommandLine, ended by its Return, and shown at the prompt.
void PutLine(DataBlock& d, const std::string& line) {
  CommandLine& l = d.Line;
  std::fill(l.LineText.begin(), l.LineText.end(), 0);
  l.LineExact.fill(0);
  std::copy(line.begin(), line.end(), l.LineText.begin());
  l.LineText[line.size()] = kCarriageReturn;
  l.LineLength = static_cast<uint16_t>(line.size() + 1);
  l.CursorIndex = l.LineLength;
  l.ContentCount = static_cast<uint8_t>(line.size());
}

}  // namespace

ResultCode CopyCommand(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  int prompt_row = GetCursor(m).Row();
  int note_row = std::min(prompt_row + 1, kScreenRows - 1);
  std::string source = m.files().HostPathOfDos(d.Save.ProgramFile.data());

  RowWriter row(m, d, prompt_row);
  row.ClearFrom(kHeadColumn);
  row.At(kHeadColumn);
  row.Put(kSaveHead, kBoxAttribute);
  row.Put(kCopyWord, kBoxAttribute);
  int source_room = kScreenCols - kMinEntryCells - row.Column() - 1;
  std::string shown = source;
  if (static_cast<int>(shown.size()) > source_room) {
    shown = std::string(kShortened) + shown.substr(shown.size() - (source_room - kShortened.size()));
  }
  row.Put(shown + " ", kBoxAttribute);
  int entry_col = row.Column();
  int room = kScreenCols - 1 - entry_col;

  std::string line;
  for (;;) {
    std::string dos_dest;
    if (ReadDestination(m, d, row, note_row, entry_col, room, &dos_dest) == Entry::kAbandoned) {
      if (!c.ScreenSaveInhibit) {
        RestoreScreen(m, c);
        SetCursor(m, c.CursorPos);
      }
      return ResultSaved;
    }
    std::string dest = m.files().HostPathOfDos(dos_dest);
    if (dest.empty()) {
      Note(m, d, note_row, "No such directory on that drive.");
      continue;
    }
    if (!Typeable(source) || !Typeable(dest)) {
      Note(m, d, note_row, "A path holds characters the command line cannot carry.");
      continue;
    }
    line = "cp " + Quoted(source) + " " + Quoted(dest);
    if (line.size() > static_cast<size_t>(kLineMax)) {
      Note(m, d, note_row, "The copy command is longer than the 80 characters of a command line.");
      continue;
    }
    break;
  }
  PutLine(d, line);
  if (c.ScreenSaveInhibit) {  // the exit runs it
    d.Save.CopyLineReady = true;
    return ResultSaved;
  }
  RestoreScreen(m, c);
  RunCopyLine(m, d);
  return ResultSaved;
}

void RunCopyLine(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  // The line the interpreter runs, shown where the user typed at the prompt.
  SetCursor(m, l.LineStart);
  WriteBytes(m, l.LineText.data(), static_cast<uint16_t>(l.LineLength - 1));
  l.LineEnd = GetCursor(m);
  d.Calls.ExecuteCommand(m, d);
}

}  // namespace qel
