// The keys a bash user's hands expect, where the editor's own table leaves them free: the
// control keys of readline (moving, cutting and putting back, Ctrl-L, Ctrl-D), Up and Down
// through the history, and Ctrl-R's incremental search. None of them drops a waiting key, and
// none puts a control byte into the line.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "console/console.h"
#include "keys/color_set.h"
#include "persist/exit_command.h"
#include "platform/bios.h"
#include "platform/cp437.h"
#include "platform/cp437_text.h"
#include "platform/machine.h"
#include "platform/scan_codes.h"
#include "platform/speaker.h"
#include "shell/history_file.h"
#include "shell/line_editor.h"
#include "state/history.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr uint8_t kTabChar = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kBackspaceChar = 0x08;
constexpr uint8_t kEscapeChar = 0x1B;
constexpr uint8_t kCtrlG = ControlChar('G');
constexpr uint8_t kCtrlR = ControlChar('R');
constexpr std::string_view kSearchLabel = "(reverse-i-search)`";
constexpr std::string_view kSearchLabelEnd = "': ";

LineChars LineString(const CommandLine& l) { return LineCharsOf(l, l.LineLength); }

int Cursor(const CommandLine& l) { return std::min<int>(l.CursorIndex, l.LineLength); }

// An edit that changes the line's text: the line is then a new one for the history.
void EditTo(Machine& m, DataBlock& d, const LineChars& text, int cursor) {
  ReplaceLine(m, d, text, cursor);
  d.Line.NoHistory = false;
}

EditContinuation ToStart(Machine& m, DataBlock& d) {
  CursorToIndex(m, d, 0);
  return EditContinuation::KeepEditing;
}

EditContinuation ToEnd(Machine& m, DataBlock& d) {
  CursorToIndex(m, d, d.Line.LineLength);
  return EditContinuation::KeepEditing;
}

EditContinuation CharBack(Machine& m, DataBlock& d) {
  if (d.Line.CursorIndex > 0) CursorToIndex(m, d, Cursor(d.Line) - 1);
  return EditContinuation::KeepEditing;
}

EditContinuation CharForward(Machine& m, DataBlock& d) {
  if (d.Line.CursorIndex < d.Line.LineLength) CursorToIndex(m, d, d.Line.CursorIndex + 1);
  return EditContinuation::KeepEditing;
}

EditContinuation KillToEnd(Machine& m, DataBlock& d) {
  LineChars text = LineString(d.Line);
  int at = Cursor(d.Line);
  if (at >= static_cast<int>(text.size())) return EditContinuation::KeepEditing;
  d.Readline.KillText = text.Sub(static_cast<size_t>(at));
  EditTo(m, d, text.Sub(0, static_cast<size_t>(at)), at);
  return EditContinuation::KeepEditing;
}

EditContinuation KillToStart(Machine& m, DataBlock& d) {
  LineChars text = LineString(d.Line);
  int at = Cursor(d.Line);
  if (at == 0) return EditContinuation::KeepEditing;
  d.Readline.KillText = text.Sub(0, static_cast<size_t>(at));
  EditTo(m, d, text.Sub(static_cast<size_t>(at)), 0);
  return EditContinuation::KeepEditing;
}

// The word before the cursor, with the blanks behind it (readline's unix-word-rubout: words
// are parted by blanks).
EditContinuation KillWordBack(Machine& m, DataBlock& d) {
  LineChars text = LineString(d.Line);
  int at = Cursor(d.Line), from = at;
  while (from > 0 && text.glyphs[static_cast<size_t>(from - 1)] == ' ') --from;
  while (from > 0 && text.glyphs[static_cast<size_t>(from - 1)] != ' ') --from;
  if (from == at) return EditContinuation::KeepEditing;
  d.Readline.KillText = text.Sub(static_cast<size_t>(from), static_cast<size_t>(at - from));
  text.Erase(static_cast<size_t>(from), static_cast<size_t>(at - from));
  EditTo(m, d, text, from);
  return EditContinuation::KeepEditing;
}

// Puts the last cut back at the cursor, as much of it as the line still holds.
EditContinuation Yank(Machine& m, DataBlock& d) {
  LineChars text = LineString(d.Line);
  int at = Cursor(d.Line);
  size_t room = static_cast<size_t>(d.Line.LineLimit) - text.size();
  LineChars put = d.Readline.KillText.Sub(0, room);
  if (put.empty()) return EditContinuation::KeepEditing;
  text.Insert(static_cast<size_t>(at), put);
  EditTo(m, d, text, at + static_cast<int>(put.size()));
  return EditContinuation::KeepEditing;
}

// F9's clear, then the prompt and the line on row 0, the cursor where it was.
EditContinuation ClearKeepingLine(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  LineChars text = LineString(l);
  int at = Cursor(l);
  bool no_history = l.NoHistory;
  l.LineSurvivesClear = true;
  ClearScreen(m, d);
  l.LineSurvivesClear = false;
  l.ShiftHeld = false;
  SetCursor(m, ScreenPos(0, 0));
  ShowPrompt(m, d);
  l.LineStart = l.LineEnd = GetCursor(m);
  l.LineLength = 0;
  ReplaceLine(m, d, text, at);
  l.NoHistory = no_history;
  return EditContinuation::KeepEditing;
}

EditContinuation DeleteOrExit(Machine& m, DataBlock& d) {
  if (d.Line.LineLength > 0) {
    DeleteAtCursor(m, d);
    d.Line.NoHistory = false;
    return EditContinuation::KeepEditing;
  }
  ResultCode result = ExitCommand(m, d);  // as the line `exit` and F2 do
  return result == ResultExecute ? EditContinuation::ExecuteLine : EditContinuation::NewLine;
}

EditContinuation Enter(Machine& m, DataBlock& d) {
  (void)m;
  if (d.Line.LineLength == 0) return EditContinuation::KeepEditing;
  return EditContinuation::ExecuteLine;
}

const std::string& HistoryFileOf(Machine& m, DataBlock& d) {
  ReadlineState& r = d.Readline;
  if (!r.HistoryFileKnown) {
    r.HistoryFile = HistoryFilePath(m.config().environment);
    r.HistoryFileKnown = true;
  }
  return r.HistoryFile;
}

// The lines Up and Ctrl-R reach, newest first: the ring's entries, then the history file's
// lines not shown already; a line the same as the one before it is shown once.
void GatherRecall(Machine& m, DataBlock& d) {
  ReadlineState& r = d.Readline;
  if (r.RecallGathered) return;
  r.RecallGathered = true;
  r.RecallLines.clear();
  // A file line keeps its exact characters: recalled, it runs as it ran.
  std::unordered_set<std::string> shown;
  auto add = [&](LineChars line) {
    if (line.empty() || line.size() > d.Line.LineLimit) return;
    if (!IsHostLine(d.Line) && line.HasExact()) return;  // a DOS interpreter gets only the page's bytes
    if (!r.RecallLines.empty() && r.RecallLines.back() == line) return;
    if (!shown.insert(line.Utf8()).second) return;
    r.RecallLines.push_back(std::move(line));
  };
  for (std::string& entry : HistoryEntriesNewestFirst(d.Image)) add(LineChars::Of(entry));
  std::vector<std::string> file = ReadHistoryFile(HistoryFileOf(m, d));
  for (auto it = file.rbegin(); it != file.rend(); ++it) add(LineChars::FromUtf8(*it));
}

void ShowRecall(Machine& m, DataBlock& d, int index) {
  ReadlineState& r = d.Readline;
  if (r.RecallIndex < 0) r.TypedLine = LineString(d.Line);
  r.RecallIndex = index;
  const LineChars& text = index < 0 ? r.TypedLine : r.RecallLines[static_cast<size_t>(index)];
  ReplaceLine(m, d, text, static_cast<int>(text.size()));
  d.Line.NoHistory = index >= 0;
}

// The search's own row: below the line, or above it when the line ends on row 23. What it
// covered comes back when the search ends.
struct SearchRow {
  int row = -1;
  std::array<uint8_t, kRowBytes> saved{};

  void Restore(Machine& m, DataBlock& d) {
    if (row < 0) return;
    std::memcpy(VideoCells(m, d.Console) + row * kRowBytes, saved.data(), saved.size());
    row = -1;
  }
  void Show(Machine& m, DataBlock& d, std::string_view query) {
    const CommandLine& l = d.Line;
    row = l.LineEnd.Row() + 1 < kBottomRow ? l.LineEnd.Row() + 1 : std::max(0, l.LineStart.Row() - 1);
    CellRun cells = VideoCellsAt(m, d.Console, row);
    std::memcpy(saved.data(), cells.Bytes(), saved.size());
    std::string text = std::string(kSearchLabel) + std::string(query) + std::string(kSearchLabelEnd);
    for (int col = 0; col < kScreenCols; ++col) {
      cells[col].Set(col < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[static_cast<size_t>(col)]) : ' ',
                     kMessageAttribute);
    }
  }
};

// The first recall line from `from` on (older) holding `query`; -1 when none.
int FindOlder(const DataBlock& d, const std::string& query, int from) {
  const std::vector<LineChars>& lines = d.Readline.RecallLines;
  for (int k = std::max(from, 0); k < static_cast<int>(lines.size()); ++k) {
    if (lines[static_cast<size_t>(k)].glyphs.find(query) != std::string::npos) return k;
  }
  return -1;
}

void Beep(Machine& m) { m.speaker().Beep(); }

EditContinuation SearchHistory(Machine& m, DataBlock& d) {
  GatherRecall(m, d);
  ReadlineState& r = d.Readline;
  LineChars original = LineString(d.Line);
  int original_cursor = Cursor(d.Line), original_index = r.RecallIndex;
  bool original_no_history = d.Line.NoHistory;
  std::string query;
  int match = -1;
  SearchRow search_row;
  auto show = [&] {
    search_row.Restore(m, d);
    if (match >= 0) {
      ShowRecall(m, d, match);
      size_t at = r.RecallLines[static_cast<size_t>(match)].glyphs.find(query);
      CursorToIndex(m, d, static_cast<int>(at));
    }
    search_row.Show(m, d, query);
    SetCursor(m, d.Console.CursorPos);
  };
  show();
  for (;;) {
    if (!WaitForEditorKey(m, d)) continue;
    KeyWord key = *bios::PeekKey(m);
    uint8_t ch = key.Char();
    if (ch == kCtrlR) {
      DiscardKey(m);
      int older = FindOlder(d, query, match + 1);
      if (older < 0) Beep(m); else match = older;
      show();
      continue;
    }
    if (ch == kBackspaceChar && key.Scan() != 0) {
      DiscardKey(m);
      if (!query.empty()) query.pop_back();
      match = query.empty() ? -1 : FindOlder(d, query, 0);
      show();
      continue;
    }
    if (ch >= ' ' && ch != 0x7F) {
      DiscardKey(m);
      query.push_back(static_cast<char>(ch));
      int found = FindOlder(d, query, match);
      if (found < 0) {
        query.pop_back();
        Beep(m);
      } else {
        match = found;
      }
      show();
      continue;
    }
    search_row.Restore(m, d);
    if (ch == kEscapeChar || ch == kCtrlG) {
      DiscardKey(m);
      r.RecallIndex = original_index;
      ReplaceLine(m, d, original, original_cursor);
      d.Line.NoHistory = original_no_history;
      return EditContinuation::KeepEditing;
    }
    if (ch == kCarriageReturn || ch == kLineFeed) {
      DiscardKey(m);
      return d.Line.LineLength > 0 ? EditContinuation::ExecuteLine : EditContinuation::KeepEditing;
    }
    if (ch == 0 && (key.Scan() == scan::kRight || key.Scan() == scan::kEnd)) {
      DiscardKey(m);
      CursorToIndex(m, d, d.Line.LineLength);
      return EditContinuation::KeepEditing;
    }
    // Any other key takes the line as found and is then the editor's, as in readline.
    return EditContinuation::KeepEditing;
  }
}

struct ControlKeyRow {
  uint8_t ch;
  const char* name;
  EditKeyHandler handler;
};

constexpr ControlKeyRow kControlKeys[] = {
    {ControlChar('A'), "Ctrl-A", ToStart},
    {ControlChar('B'), "Ctrl-B", CharBack},
    {ControlChar('D'), "Ctrl-D", DeleteOrExit},
    {ControlChar('E'), "Ctrl-E", ToEnd},
    {ControlChar('F'), "Ctrl-F", CharForward},
    {ControlChar('J'), "Ctrl-J", Enter},
    {ControlChar('K'), "Ctrl-K", KillToEnd},
    {ControlChar('L'), "Ctrl-L", ClearKeepingLine},
    {ControlChar('R'), "Ctrl-R", SearchHistory},
    {ControlChar('U'), "Ctrl-U", KillToStart},
    {ControlChar('W'), "Ctrl-W", KillWordBack},
    {ControlChar('Y'), "Ctrl-Y", Yank},
};

}  // namespace

void ReplaceLine(Machine& m, DataBlock& d, std::string_view text, int cursor) {
  ReplaceLine(m, d, LineChars::Of(text), cursor);
}

void ReplaceLine(Machine& m, DataBlock& d, const LineChars& text, int cursor) {
  CommandLine& l = d.Line;
  int length = std::min<int>(static_cast<int>(text.size()), l.LineLimit);
  int old_length = l.LineLength;
  int drawn = std::max<int>(length, old_length);
  // The longer of the old and the new line stays above the clock's row (a host line keeps
  // its view within rows 0 to 23 itself).
  ScreenPos last = LinePos(l, drawn);
  if (!IsHostLine(l) && last.Row() >= kBottomRow && !(last.Row() == kBottomRow && last.Col() == 0)) {
    d.Console.CursorPos = last;
    ScrollForBottomRow(m, d);
  }
  StoreLineChars(l, 0, text.Sub(0, static_cast<size_t>(length)));
  l.LineText[length] = kCarriageReturn;
  l.LineLength = static_cast<uint16_t>(length);
  int content = static_cast<int>(std::count_if(text.glyphs.begin(), text.glyphs.begin() + length,
                                               [](char ch) { return ch != ' '; }));
  l.ContentCount = static_cast<uint8_t>(std::min(content, int{UINT8_MAX}));
  cursor = std::clamp(cursor, 0, length);
  if (IsHostLine(l)) {
    RedrawLine(m, d, 0, old_length, cursor);
    return;
  }
  PaintLine(m, d, 0, drawn);
  l.LineEnd = LinePos(l, length);
  CursorToIndex(m, d, cursor);
}

EditContinuation ControlKey(Machine& m, DataBlock& d, uint8_t ch) {
  DiscardKey(m);
  for (const ControlKeyRow& row : kControlKeys) {
    if (row.ch == ch) return row.handler(m, d);
  }
  Beep(m);  // a control byte never enters the line
  return EditContinuation::KeepEditing;
}

EditContinuation HistoryUp(Machine& m, DataBlock& d) {
  GatherRecall(m, d);
  int next = d.Readline.RecallIndex + 1;
  if (next < static_cast<int>(d.Readline.RecallLines.size())) ShowRecall(m, d, next);
  return EditContinuation::KeepEditing;
}

EditContinuation HistoryDown(Machine& m, DataBlock& d) {
  if (d.Readline.RecallIndex >= 0) ShowRecall(m, d, d.Readline.RecallIndex - 1);
  return EditContinuation::KeepEditing;
}

void ResetRecall(DataBlock& d) {
  d.Readline.RecallGathered = false;
  d.Readline.RecallIndex = -1;
  d.Readline.RecallLines.clear();
  d.Readline.TypedLine = {};
  d.Readline.PasteStopped = false;
}

bool RecalledUnchanged(const DataBlock& d) {
  const ReadlineState& r = d.Readline;
  if (r.RecallIndex < 0 || r.RecallIndex >= static_cast<int>(r.RecallLines.size())) return false;
  return r.RecallLines[static_cast<size_t>(r.RecallIndex)] == LineString(d.Line);
}

void RecordInHistoryFile(Machine& m, DataBlock& d, std::string_view line) {
  if (line.empty() || line.front() == ' ') return;  // bash's ignorespace: kept out on purpose
  const std::string& path = HistoryFileOf(m, d);
  if (!path.empty()) AppendHistoryFile(path, line);
}

void DropRepeatKey(Machine& m) {
  if (!bios::HeadKeyPasted(m)) DiscardKey(m);
}

}  // namespace qel
