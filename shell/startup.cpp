/*
 * Brings the shell up once, then reads and runs lines until the program ends through DOS. Startup
 * loads the settings into the DataBlock, checks memory, a running copy and the interpreter,
 * snapshots the interrupt vectors, installs the shell's own handlers and shows banner and menu;
 * its refusals end the program there. RunShellLoop then passes the restart point and loops. The
 * break handler throws BreakRestart, which unwinds to RunShellLoop; that puts the snapshot back,
 * resets the passing state and starts over. The snapshot has to be taken before the first handler
 * goes in, or a restart would restore the shell's own hooks.
 */
#include "shell/startup.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "keys/color_set.h"
#include "keys/menu.h"
#include "persist/image_loader.h"
#include "state/save_state.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_exec.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"
#include "reminders/reminder_screen.h"
#include "shell/background_hooks.h"
#include "shell/execute.h"
#include "shell/room_wiring.h"
#include "state/history.h"
#include "shell/line_editor.h"
#include "shell/restart.h"
#include "state/transient_state.h"

namespace qel {
namespace {

constexpr uint16_t kPspEnvironmentWord = 0x2C;
constexpr int kTailCheckChars = 16;
// The program and its data in paragraphs, and the 6912 bytes of buffers behind them.
constexpr uint16_t kProgramParagraphs = static_cast<uint16_t>((sizeof(DataBlock) + 0x8000) / 16);
constexpr uint16_t kBufferParagraphs = 0x1B0;

// These two texts are written by their byte count and carry no end mark; the two below go through
// PrintText and end in '$', the terminator of the DOS print-string call.
constexpr std::string_view kNoMemory = "\r\nUnable to allocate memory.\r\n";
constexpr std::string_view kNoComspec = "\r\nNo COMSPEC variable in environment.\r\n";
constexpr const char* kAlreadyActive = " Program already active !\r\n$";
constexpr const char* kOldDos = "\r\n  Program requires DOS version 2.00 or later.\r\n\n$";

constexpr Attribute kBannerAttribute = 0x0A;
constexpr std::string_view kVersionText = " Ver 1.30";
constexpr std::string_view kBannerNotice = "  Keyboard productivity shell";
constexpr std::string_view kHitAnyKey = " - Hit any key";
constexpr int kRunCountColumn = 76;
constexpr uint16_t kBannerPauseFloorStep = 0x1400;
constexpr uint16_t kBannerPauseStep = 0x100;
constexpr uint8_t kDrivePathFiller = 0xFF;

constexpr int kMenuTitleRow = 1, kMenuTitleColumn = 31;
constexpr ScreenPos kProbePos{2, 79};
// ANSI sequences count rows and columns from 1, ScreenPos from 0, so the 20;25 of the probe text
// is row 19, column 24 here.
constexpr ScreenPos kProbeAnswer{19, 24};
constexpr const char* kProbeText = "\x1B[20;25H$";

// The colon cuts as well as the backslash, so a drive-relative C:QEL.EXE also gives QEL.EXE; a
// path with neither is returned whole. The result points into the caller's string.
std::string_view FileNamePart(std::string_view path) {
  size_t cut = path.find_last_of("\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Needs the pointers that RegisterHandlers stores. Registering happens once, but this runs again
// at each restart, because RestoreVectors has by then put back the vectors of the start.
void InstallHandlers(Machine& m, DataBlock& d) {
  dos::SetVector(m, 0x23, d.Start.BreakHandler);
  dos::SetVector(m, 0x24, d.Start.CriticalErrorHandler);
}

// The break handler never returns to what it interrupted: its exception unwinds to RunShellLoop.
// The critical-error handler does return, with the answer "ignore" in AL, so a failing DOS call
// goes on instead of prompting.
void RegisterHandlers(Machine& m, DataBlock& d) {
  d.Start.BreakHandler = m.RegisterHandler("qelshell break", [](Machine&, Regs&) { TakeBreakRestart(); });
  d.Start.CriticalErrorHandler = m.RegisterHandler("qelshell critical error", [](Machine& machine, Regs& r) {
    machine.Sti();
    r.set_al(kCriticalIgnore);
  });
}

// Asks the console to move the cursor and looks where it ended. With an ANSI driver it stands at
// kProbeAnswer; without one the sequence is printed as characters and the cursor stops just past
// kProbePos. The cursor is put back either way.
void ProbeAnsi(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  c.CursorPos = GetCursor(m);
  SetCursor(m, kProbePos);
  PrintText(m, kProbeText);
  d.Start.AnsiPresent = GetCursor(m) == kProbeAnswer;
  SetCursor(m, c.CursorPos);
}

// The save writes the running program's own file, whatever the length of its path: the whole
// path stays beside the image. The image's 60-byte ProgramPath gets as much of it as fits
// (what the notice shows), never a path left there by an earlier copy of the program.
void KeepProgramPath(DataBlock& d, const std::string& path) {
  std::array<char, kProgramFileBytes>& file = d.Save.ProgramFile;
  file.fill(0);
  std::copy_n(path.begin(), std::min(path.size(), file.size() - 1), file.begin());
  size_t kept = std::min(path.size(), static_cast<size_t>(kProgramPathBytes - 1));
  std::memset(d.Image.ProgramPath, 0, kProgramPathBytes);
  std::memcpy(d.Image.ProgramPath, path.data(), kept);
  // The length counts the closing zero: C:\QEL.COM has 10 characters and stores 11, and a cut path
  // stores 60.
  d.Image.ProgramPathLength.Set(static_cast<uint16_t>(kept + 1));
}

void NoteDosVersion(Machine& m, DataBlock& d) {
  dos::Version v = dos::GetVersion(m);
  d.Start.DosMajor = v.major;
  d.Start.DosMinor = v.minor;
  if (v.major < 2) {
    PrintText(m, kOldDos);
    // Does not end the program here: the banner still appears, and Startup terminates after it.
    d.Start.RunsAfterBanner = false;
    return;
  }
  std::string text = "(dos Ver X.00)";
  text[9] = static_cast<char>('0' + v.major % 10);
  std::string minor = std::to_string(v.minor);
  // Two places are free before the closing bracket, so at most two digits are copied: version 3
  // with minor 30 gives "(dos Ver 3.30)".
  for (size_t i = 0; i < minor.size() && 11 + i < 13; ++i) text[11 + i] = minor[i];
  std::copy(text.begin(), text.end(), d.Start.DosVersionText.begin());
}

// ShowBanner has already raised the counter, so the first run finds 1 here and waits for a key; a
// counter that wrapped round to 0 waits too. Later runs just poll for a while.
void BannerPause(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  if (d.Image.RunCounter.Get() <= 1) {
    WaitKey(m, c);
  } else {
    uint16_t polls = d.Image.BannerPause.Get();
    // The shorter pause is for the next run; this one still polls the old count. A stored 0x1450
    // becomes 0x1350, which is below the floor and stays.
    if (polls >= kBannerPauseFloorStep) d.Image.BannerPause.Set(static_cast<uint16_t>(polls - kBannerPauseStep));
    for (uint32_t i = 0; i < polls; ++i) DiscardKey(m);
  }
  c.RowSavePending = true;
  RestoreMessageRow(m, c);
  c.MessageAttribute = kMessageAttribute;
}

// The counter is raised before the text is built, so the banner shows the number of this run and
// BannerPause can tell a first run from a later one.
void ShowBanner(Machine& m, DataBlock& d, std::string_view program_name) {
  uint16_t runs = static_cast<uint16_t>(d.Image.RunCounter.Get() + 1);
  d.Image.RunCounter.Set(runs);
  auto text = BannerText(program_name, runs);
  ConsoleState& c = d.Console;
  c.MessageRow = 0;
  c.MessageAttribute = kBannerAttribute;
  c.RowSavePending = true;
  ShowMessageLine(m, c, PromptRecord{0, kScreenCols, kScreenCols - 1, std::string_view(text.data(), text.size())});
  HideCursor(m, c);
  SealHistory(d.Image);
}

void SetUpPromptTable(DataBlock& d) {
  for (int i = 0; i <= kDrivePathEntries; ++i) {
    DrivePathEntry& e = d.Prompt.DrivePathTable[i];
    e.Text[0] = static_cast<uint8_t>('A' + i);
    e.Text[1] = ':';
    e.Text[2] = '\\';
    e.Text[3] = kDrivePathFiller;
    e.Length = 4;
  }
}

void ShowLoadNotice(Machine& m, const std::string& notice) {
  if (notice.empty()) return;
  WriteBytes(m, notice.data(), static_cast<uint16_t>(notice.size()));
  WriteBytes(m, "\r\n", 2);
}

// Has no exit of its own: it is left by BreakRestart or by the program's end.
[[noreturn]] void ShellLoop(Machine& m, DataBlock& d) {
  for (;;) {
    ReadLine(m, d);
    ExecuteCommand(m, d);
  }
}

// Passed on the first entry and after each break. The hooks go in anew because the restored
// snapshot has removed them.
void RestartPoint(Machine& m, DataBlock& d) {
  ResetHookFlags(m, d);
  InstallTickHooks(m, d);
  InstallHandlers(m, d);
}

}  // namespace

bool TailSkipsCopyCheck(const uint8_t* tail, uint8_t count) {
  // The whole "/DR" must lie within the limit, so with 16 or more characters the last place it can
  // start is index 13. A tail under three characters never matches.
  int n = std::min<int>(count, kTailCheckChars);
  for (int i = 0; i + 2 < n; ++i) {
    if (tail[i] == '/' && std::toupper(tail[i + 1]) == 'D' && std::toupper(tail[i + 2]) == 'R') return true;
  }
  return false;
}

std::array<char, kScreenCols> BannerText(std::string_view program_name, uint16_t run_counter) {
  std::array<char, kScreenCols> text;
  text.fill(' ');
  std::string body = std::string(program_name) + std::string(kVersionText) + std::string(kBannerNotice) +
                     std::string(kHitAnyKey);
  // Stops one cell short of the count, so a long program name is cut and column 75 stays blank.
  std::copy_n(body.begin(), std::min<size_t>(body.size(), kRunCountColumn - 1), text.begin());
  // Three digits are shown, with leading zeros: 7 gives 007 and 1234 gives 234.
  int shown = run_counter % 1000;
  text[kRunCountColumn] = static_cast<char>('0' + shown / 100);
  text[kRunCountColumn + 1] = static_cast<char>('0' + shown / 10 % 10);
  text[kRunCountColumn + 2] = static_cast<char>('0' + shown % 10);
  return text;
}

// Takes up to eight characters before the first dot. For qel.com the length 3 selects 4 leading
// blanks and 4 between, which puts Q, E and L in cells 4, 9 and 14.
std::array<char, kMenuTitleCells> MenuTitle(std::string_view file_name) {
  struct Spread {
    int leading, between;
  };
  // By the name's length 1 to 8.
  constexpr Spread kSpread[] = {{8, 0}, {6, 4}, {4, 4}, {3, 3}, {3, 2}, {1, 2}, {3, 1}, {2, 1}};
  constexpr size_t kMaxName = std::size(kSpread);
  std::array<char, kMenuTitleCells> title;
  title.fill(' ');
  std::string_view name = file_name.substr(0, file_name.find('.'));
  name = name.substr(0, kMaxName);
  // The table starts at length 1, so an empty name must leave before the lookup below; its title
  // is all blanks.
  if (name.empty()) return title;
  Spread spread = kSpread[name.size() - 1];
  size_t at = static_cast<size_t>(spread.leading);
  for (size_t i = 0; i < name.size() && at < title.size(); ++i) {
    char ch = name[i];
    title[at] = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    at += 1 + static_cast<size_t>(spread.between);
  }
  return title;
}

// The range includes 23h and 24h, so the shell's own handlers go as well, and RestartPoint has to
// install them again before the shell goes on.
void RestoreVectors(Machine& m, const DataBlock& d) {
  for (int v = 0; v < kVectorSnapshotVectors; ++v) {
    dos::SetVector(m, static_cast<uint8_t>(v), FarPtr(d.Start.VectorSnapshot[v]));
  }
}

void Startup(Machine& m, DataBlock& d, const ShellHost& host) {
  WireRoomCalls(d);
  StartState& s = d.Start;
  ConsoleState& c = d.Console;
  s.PspSegment = dos::PspSegment(m);
  s.EnvironmentSegment = m.memory().Read16(s.PspSegment, kPspEnvironmentWord);
  std::string program_path = dos::ProgramPath(m);
  // The settings come with the program: the image at the end of its own file.
  LoadedImage loaded = LoadSettingsImage(m, program_path.c_str());
  d.Image = loaded.image;
  if (RepairedAtStart(loaded)) {
    DosFileSystem::HostFileId id = m.files().HostFileIdOfDos(program_path);
    d.Save.RepairedFileDevice = id.device;
    d.Save.RepairedFileInode = id.inode;
  }
  std::string notice = LoadNotice(loaded);
  // Points into d itself, so the block must stay at its address from here on.
  c.CommandScreenAttribute = &d.Image.CommandScreenColor;
  SetUpPromptTable(d);

  // DOS can load other programs just into free memory, so the block is cut down to what the shell
  // needs.
  if (dos::ResizeBlock(m, s.PspSegment, kProgramParagraphs + kBufferParagraphs) != 0) {
    WriteErrorBytes(m, kNoMemory.data(), static_cast<uint16_t>(kNoMemory.size()));
    dos::Terminate(m, 1);
  }

  uint8_t tail[kTailTextBytes];
  uint8_t tail_count = m.memory().Read8(s.PspSegment, kPspTailOffset);
  for (size_t i = 0; i < tail_count && i < kTailTextBytes; ++i) {
    tail[i] = m.memory().Read8(s.PspSegment, static_cast<uint16_t>(kPspTailTextOffset + i));
  }
  // "/DR" is tested first and spares the host its search. An empty CopyRunning counts as no copy
  // running, since calling an empty function object would throw.
  if (!TailSkipsCopyCheck(tail, tail_count) && host.CopyRunning && host.CopyRunning()) {
    PrintText(m, kAlreadyActive);
    dos::Terminate(m, 0);
  }

  DetectDisplay(m, c);
  s.StartDrive = dos::CurrentDrive(m);
  d.Image.StartDrive = s.StartDrive;
  if (!(d.Image.SaveFlags & kFileOpenedBit) && d.Image.ProgramPath[1] == ':') {
    d.Image.ProgramPath[0] = static_cast<uint8_t>('A' + s.StartDrive);
  }

  if (!FindComspec(m, d)) {
    WriteErrorBytes(m, kNoComspec.data(), static_cast<uint16_t>(kNoComspec.size()));
    dos::Terminate(m, 1);
  }
  // A host interpreter gets the whole line, so the line holds what the host allows; a DOS
  // interpreter's ends at its command tail's 80 characters.
  d.Line.LineLimit = static_cast<uint16_t>(InterpreterTakesHostLine(m, d.Exec.ComspecPath.data()) ? kHostLineMax : kLineMax);

  for (int v = 0; v < kVectorSnapshotVectors; ++v) s.VectorSnapshot[v] = m.GetVector(static_cast<uint8_t>(v)).value;
  RegisterHandlers(m, d);
  InstallHandlers(m, d);
  SetUpBackground(m, d);

  c.ScreenSaveInhibit = false;
  // Bit 7 as stored has been read (above): from here on every group counts as unchanged, and
  // the history position and the colours are copied for the comparison.
  StartSaveTracking(d);

  RebuildTodaysAlarms(m, d);
  // The cell's high byte is its attribute, so 0x0720 gives 0x07. It is read before the probe and
  // the banner write to the screen.
  s.DosScreenAttribute = static_cast<Attribute>(bios::ReadCell(m) >> 8);
  ProbeAnsi(m, d);
  KeepProgramPath(d, program_path);
  NoteDosVersion(m, d);

  ShowBanner(m, d, FileNamePart(program_path));
  if (!s.RunsAfterBanner) dos::Terminate(m, 0);

  auto title = MenuTitle(FileNamePart(program_path));
  std::copy(title.begin(), title.end(), d.Image.MenuImage.Chars + kMenuTitleRow * kMenuCols + kMenuTitleColumn);
  PrepareMenuImage(d);

  if (c.DisplayClass != DisplayAdapterClass::kMonochrome) {
    if (s.AnsiPresent) SendColorSequence(m, d);
    BannerPause(m, d);
    ClearScreen(m, d);
  }
  ShowMenu(m, d);
  ClearScreen(m, d);
  CalibrateDelay(m, c);
  // Comes last because the screen clears above would wipe it.
  ShowLoadNotice(m, notice);
}

namespace {

constexpr uint16_t kBreakKeyWord = 0x0000;  // what the BIOS stores for Ctrl-Break

// What the abandoned command covered comes back under the new prompt: its message row and
// its saved screen. The Ctrl-Break key word the BIOS stored is not a key for the prompt.
void PutBackWhatABreakLeft(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  if (c.RowSaved) {
    c.RowSavePending = true;
    RestoreMessageRow(m, c);
  }
  if (c.ScreenSaved) RestoreScreen(m, c);
  SetCursor(m, c.CursorPos);
  // Removes break words from the front of the buffer and stops at the first other key, so keys
  // typed after them reach the prompt.
  for (std::optional<KeyWord> key = bios::PeekKey(m); key && key->word == kBreakKeyWord; key = bios::PeekKey(m)) {
    bios::ReadKey(m);
  }
}

}  // namespace

void RunShellLoop(Machine& m, DataBlock& d) {
  for (;;) {
    try {
      RestartPoint(m, d);
      ShellLoop(m, d);
    } catch (const BreakRestart&) {
      // Entering an interrupt turns interrupts off and the handler's return would turn them on
      // again; the exception skipped that return, so it is done here.
      m.Sti();
      RestoreVectors(m, d);
      ResetTransientState(d);
      PutBackWhatABreakLeft(m, d);
    }
  }
}

void QelshellMain(Machine& m, DataBlock& d, const ShellHost& host) {
  Startup(m, d, host);
  RunShellLoop(m, d);
}

}  // namespace qel
