#include "shell/execute.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "keys/color_set.h"
#include "persist/exit_command.h"
#include "persist/save.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/dos_exec.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"
#include "shell/background_hooks.h"
#include "state/history.h"
#include "shell/line_editor.h"
#include "shell/restart.h"
#include "state/command_line.h"

namespace qel {
namespace {

constexpr int kBottomRow = kScreenRows - 1;
constexpr int kTailSearchBytes = 100;
constexpr uint8_t kTailSwitchLength = 4;  // " /C "
constexpr int kCdScanBlanks = 79;
constexpr std::string_view kComspecName = "COMSPEC=";
constexpr std::string_view kExecFailed = "\r\nEXEC of COMMAND.COM failed.\r\n";
constexpr int kLastCommandBytes = sizeof(SettingsImage::LastCommand);

uint8_t Upper(uint8_t ch) { return static_cast<uint8_t>(std::toupper(ch)); }

// The row below `row`, scrolling the screen when `row` is the last one.
ScreenPos RowBelow(Machine& m, DataBlock& d, int row) {
  if (row < kBottomRow) return ScreenPos(row + 1, 0);
  bios::ScrollUp(m, 1, CommandScreenColor(d), ScreenPos(0, 0), ScreenPos(kBottomRow, kScreenCols - 1));
  return ScreenPos(kBottomRow, 0);
}

// The aborted program has ended (what it wrote last is on the screen): rows 22 to 24 give way
// to the message, and the restart shows the new prompt below it.
[[noreturn]] void RestartAfterAbort(Machine& m, DataBlock& d) {
  d.Exec.AbortRequested = false;
  bios::ScrollUp(m, 3, CommandScreenColor(d), ScreenPos(22, 0), ScreenPos(kBottomRow, kScreenCols - 1));
  d.Console.CursorPos = ScreenPos(22, 0);
  SetCursor(m, d.Console.CursorPos);
  PrintText(m, "          Program aborted by user.\n$");
  TakeBreakRestart();
}

void KeepLastCommand(DataBlock& d) {
  CommandLine& l = d.Line;
  int characters = std::min<int>(l.LineLength - 1, kLastCommandBytes - 1);
  uint8_t* last = d.Image.LastCommand;
  std::memcpy(last, l.LineText.data(), static_cast<size_t>(characters));
  if (characters > 0 && l.LineText[characters - 1] == 0) {
    // A macro's mark to run with the background work held; it never reaches the interpreter.
    l.AlarmHoldRequest = true;
    l.LineText[characters - 1] = kCarriageReturn;
    --characters;
  }
  last[characters] = kCarriageReturn;
  d.Exec.LastCommandLength = static_cast<uint16_t>(characters);
  // The whole line, exact characters and all, beside the image's field.
  int whole = 0;
  while (whole < l.LineLength && l.LineText[whole] != kCarriageReturn) ++whole;
  d.Exec.LastLine = LineCharsOf(l, whole);
}

// The line as the host gets it: the characters before the first return, each the exact one
// typed, in UTF-8.
std::string HostText(const CommandLine& l) {
  int characters = 0;
  while (characters < l.LineLength && l.LineText[characters] != kCarriageReturn) ++characters;
  return LineCharsOf(l, characters).Utf8();
}

// A line that is `exit` alone (blanks around it, any case) leaves the program as F2 does; an
// interpreter kept for the session would end instead, and one run per line would do nothing.
bool IsExitLine(const CommandLine& l) {
  std::string_view text(reinterpret_cast<const char*>(l.LineText.data()), static_cast<size_t>(std::max(l.LineLength - 1, 0)));
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  text = text.substr(start, text.find_last_not_of(' ') - start + 1);
  constexpr std::string_view kExit = "exit";
  return text.size() == kExit.size() &&
         std::equal(text.begin(), text.end(), kExit.begin(), [](char a, char b) { return std::tolower(a) == b; });
}

void MarkCd(DataBlock& d) {
  CdLine cd = DetectCd(d.Line.LineText.data(), d.Line.LineLength, d.Prompt.PromptText[0]);
  if (cd.drive_after != kNoDrive) d.Exec.DriveAfterCommand = cd.drive_after;
  if (cd.drive >= 'A' && cd.drive <= 'D') {
    d.Prompt.DirChanged |= static_cast<uint8_t>((1 << (cd.drive - 'A')) | kDirChangedAny);
  }
}

bool NamesAFile(Machine& m, const char* dos_path) {
  dos::Result<uint16_t> handle = dos::Open(m, dos_path, dos::Access::kRead);
  if (!handle.ok()) return false;
  dos::Close(m, handle.value);
  return true;
}

// A host path that lies on no drive (C: mapped elsewhere): the interpreter's directory gets a
// drive of its own, as the program file does; where no letter is left, start-up says why no
// line will run.
void GiveComspecADrive(Machine& m, DataBlock& d, const std::string& host_path) {
  std::string dos_path = m.files().DosPathOfHostFile(host_path);
  if (!dos_path.empty() && dos_path.size() < kComspecBytes) {
    d.Exec.ComspecPath.fill(0);
    std::copy(dos_path.begin(), dos_path.end(), d.Exec.ComspecPath.begin());
    return;
  }
  std::string why = "\r\nCOMSPEC " + host_path + " lies outside every drive and no drive letter is left for it.\r\n";
  WriteErrorBytes(m, why.data(), static_cast<uint16_t>(why.size()));
}

}  // namespace

CdLine DetectCd(const uint8_t* text, int length_with_return, uint8_t current_letter) {
  CdLine cd;
  if (length_with_return < 3) return cd;
  int i = 0;
  while (i < kCdScanBlanks && i < length_with_return && text[i] == kBlankChar) ++i;
  if (i >= kCdScanBlanks || i + 2 >= length_with_return) return cd;
  if (Upper(text[i]) != 'C' || Upper(text[i + 1]) != 'D') return cd;
  uint8_t third = text[i + 2];
  if (third == kBlankChar) {
    if (i + 4 < length_with_return && text[i + 4] == ':') {
      uint8_t letter = Upper(text[i + 3]);
      if (letter < 'A' || letter > 'F') return cd;
      cd.drive_after = letter;
      cd.drive = letter;
    } else {
      cd.drive = current_letter;
    }
  } else if (third == '\\' || third == '.' || third == kCarriageReturn) {
    // A bare "cd" takes the interpreter's own default, which changes the directory too.
    cd.drive = current_letter;
  }
  return cd;
}

bool FindComspec(Machine& m, DataBlock& d) {
  const Memory& memory = m.memory();
  uint16_t segment = d.Start.EnvironmentSegment;
  constexpr int kEnvironmentEnd = static_cast<int>(kEnvironmentBytes);
  int at = 0;
  while (at < kEnvironmentEnd && memory.Read8(segment, static_cast<uint16_t>(at)) != 0) {
    int start = at;
    bool match = true;
    for (size_t k = 0; k < kComspecName.size(); ++k) {
      if (memory.Read8(segment, static_cast<uint16_t>(start + k)) != static_cast<uint8_t>(kComspecName[k])) {
        match = false;
        break;
      }
    }
    while (at < kEnvironmentEnd && memory.Read8(segment, static_cast<uint16_t>(at)) != 0) ++at;
    if (match) {
      int value = start + static_cast<int>(kComspecName.size());
      int length = at - value;
      if (length >= kComspecBytes) return false;  // must not run into what follows it
      for (int k = 0; k < length; ++k) {
        d.Exec.ComspecPath[k] = static_cast<char>(memory.Read8(segment, static_cast<uint16_t>(value + k)));
      }
      d.Exec.ComspecPath[length] = 0;
      const std::string given(d.Exec.ComspecPath.data());
      // Resolved once, with its drive, so it runs from every drive ("/bin/sh" names a host
      // file; without a drive it would be looked for on the drive current at each command).
      std::array<char, kComspecBytes> full{};
      if (dos::TrueName(m, d.Exec.ComspecPath.data(), full.data()) == 0) d.Exec.ComspecPath = full;
      if (!given.empty() && given[0] == '/' && !NamesAFile(m, d.Exec.ComspecPath.data())) GiveComspecADrive(m, d, given);
      return true;
    }
    ++at;
  }
  return false;
}

void BuildCommandTail(DataBlock& d) {
  CommandLine& l = d.Line;
  int characters = 0;
  while (characters < kTailSearchBytes && l.LineText[characters] != kCarriageReturn) ++characters;
  l.TailCount = static_cast<uint8_t>(kTailSwitchLength + characters);
}

void ExecuteCommand(Machine& m, DataBlock& d) {
  CommandLine& l = d.Line;
  ExecState& x = d.Exec;
  x.DriveBeforeCommand = dos::CurrentDrive(m);
  x.CommandRow = ScreenPos(l.LineEnd.Row(), 0);
  SetCursor(m, x.CommandRow);
  ClearClockArea(d.Console);

  KeepLastCommand(d);
  BuildCommandTail(d);
  const std::string host_text = HostText(l);
  RecordInHistoryFile(m, d, host_text);
  if (l.LineLength > 1 && l.ContentCount >= 1 && !l.NoHistory && !LineCharsOf(l, l.LineLength - 1).HasExact() &&
      AppendHistory(d.Image, l.LineText.data(), l.LineLength)) {
    d.Image.HistoryState.HistoryNotEmpty = 1;
    UpdateSaveState(d);
  }
  if (IsExitLine(l)) {
    d.Console.CursorPos = RowBelow(m, d, x.CommandRow.Row());
    SetCursor(m, d.Console.CursorPos);
    ExitCommand(m, d);  // returns only when the user stays
    l.AlarmHoldRequest = false;
    return;
  }
  MarkCd(d);

  if (l.AlarmHoldRequest) {
    RemoveTickHooks(m, d);
  } else if (!x.ReminderScreenUp) {
    InstallKeyHook(m, d);
  }

  SetCursor(m, RowBelow(m, d, x.CommandRow.Row()));
  ExecParameterBlock block;
  block.environment_segment = 0;
  block.command_tail = &l.TailCount;
  // A host interpreter takes the whole line, byte for byte, past what the DOS tail holds.
  if (IsHostLine(l)) block.host_line = host_text;
  uint16_t error = dos::Execute(m, x.ComspecPath.data(), block);
  // The interpreter may have moved anywhere (`cd`, `pushd`, `a && cd b`): the prompt asks.
  d.Prompt.DirChanged = kDirChangedAtStart;
  if (error != 0) {
    if (x.AbortRequested) RestartAfterAbort(m, d);
    WriteErrorBytes(m, kExecFailed.data(), static_cast<uint16_t>(kExecFailed.size()));
  }
  if (x.DriveAfterCommand != kNoDrive) {
    dos::SelectDrive(m, static_cast<uint8_t>(x.DriveAfterCommand - 'A'));
    x.DriveAfterCommand = kNoDrive;
  }
  InstallTickHooks(m, d);
  l.AlarmHoldRequest = false;
  if (x.AbortRequested) RestartAfterAbort(m, d);
  if (!x.ReminderScreenUp) RemoveKeyHook(m, d);
  // A save asked for from the pop-up, while the program ran, is done now.
  if (x.SaveAfterCommand) {
    x.SaveAfterCommand = false;
    SaveSettings(m, d);
  }
  // Output that did not end its line (`printf abc`, a progress line) stays: the prompt then
  // starts on the next row.
  ScreenPos cursor = GetCursor(m);
  if (cursor.Row() == l.LineEnd.Row() || cursor.Col() != 0) {
    d.Console.CursorPos = RowBelow(m, d, cursor.Row());
    SetCursor(m, d.Console.CursorPos);
  }
}

void ShowBackgroundOutput(Machine& m, DataBlock& d) {
  if (!m.exec().BackgroundOutputWaiting()) return;
  CommandLine& l = d.Line;
  ConsoleState& c = d.Console;
  ScreenPos cursor = GetCursor(m);
  int prompt_cell = std::max(0, l.LineStart.Row() * kScreenCols + l.LineStart.Col() - d.Prompt.PromptLength);
  int first_row = prompt_cell / kScreenCols;
  int last_row = std::max({l.LineEnd.Row(), cursor.Row(), first_row});
  int rows = last_row - first_row + 1;
  const uint8_t* video = m.VideoMemory();
  std::vector<uint8_t> kept(video + first_row * kRowBytes, video + (last_row + 1) * kRowBytes);
  ClearClockArea(c);
  uint8_t attribute = CommandScreenColor(d);
  bios::ScrollUp(m, 0, attribute, ScreenPos(first_row, 0), ScreenPos(last_row, kScreenCols - 1));
  SetCursor(m, ScreenPos(first_row, 0));
  m.exec().WriteBackgroundOutput();
  ScreenPos after = GetCursor(m);
  int row = after.Col() == 0 ? after.Row() : RowBelow(m, d, after.Row()).Row();
  if (int over = row + rows - 1 - kBottomRow; over > 0) {
    bios::ScrollUp(m, static_cast<uint8_t>(over), attribute, ScreenPos(0, 0), ScreenPos(kBottomRow, kScreenCols - 1));
    row -= over;
  }
  std::copy(kept.begin(), kept.end(), m.VideoMemory() + row * kRowBytes);
  int moved = row - first_row;
  auto move = [moved](ScreenPos& p) { p = ScreenPos(std::clamp(p.Row() + moved, 0, kBottomRow), p.Col()); };
  move(l.LineStart);
  move(l.LineEnd);
  move(cursor);
  c.CursorPos = cursor;
  SetCursor(m, cursor);
}

void AbortRunningProgram(Machine& m, DataBlock& d) {
  d.Exec.AbortRequested = true;
  dos::Terminate(m, 1);
}

}  // namespace qel
