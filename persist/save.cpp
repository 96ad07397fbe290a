// The save into the program file and the path request.
#include "persist/save.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "keys/color_set.h"
#include "keys/menu.h"
#include "persist/image_loader.h"
#include "state/save_state.h"
#include "persist/shipped_image.h"
#include "platform/bios.h"
#include "platform/bios_data_area.h"
#include "platform/dos.h"
#include "platform/dos_file_system.h"
#include "platform/machine.h"

namespace qel {
namespace {

constexpr int32_t kImageDistance = -static_cast<int32_t>(kSettingsImageSize);
constexpr uint16_t kImageBytes = static_cast<uint16_t>(kSettingsImageSize);
constexpr uint8_t kAllUnchangedBits = 0xFC;  // bits 2 to 7
constexpr int kPathInputColumn = 17;
constexpr int kPathInputCells = 50;
constexpr int kTypedPathMax = kProgramPathBytes - 1;
constexpr uint8_t kReturn = 0x0D, kBackspace = 0x08, kBlank = ' ', kEscape = 0x1B;
constexpr uint16_t kBreakKeyWord = 0x0000;  // what the BIOS stores for Ctrl-Break
constexpr uint8_t kBreakSeen = 0x80;        // the BIOS data area's break bit
// "Color" in the menu's row 2.
constexpr int kColorWordColumn = kColorColumn;
constexpr int kColorWordCells = 5;
constexpr std::string_view kNotAnImage =
    "\r\n        That file holds no QEL settings at its end: it was left unchanged.";

constexpr std::string_view kNoRoomForACopy = "\r\n        No room for a copy of the program file beside it.";
constexpr std::string_view kDirectoryNotWritable =
    "\r\n        The program file's directory is not writable: no copy can be made there.";

// Whether the bytes are this program's settings: the marker, and the fixed word between the
// menu's planes.
bool IsSettingsImage(const SettingsImage& image) {
  return HoldsSettingsImage(image) && image.MenuImage.PlaneDistance.Get() == kMenuCells;
}

enum class Target { kImage, kNotAnImage, kUnreadable };

// The running program's own file, whose damaged image start-up repaired: the same device
// and inode as at start.
bool IsRepairedProgramFile(Machine& m, const DataBlock& d, const char* path) {
  if (d.Save.RepairedFileInode == 0) return false;
  DosFileSystem::HostFileId id = m.files().HostFileIdOfDos(path);
  return id.device == d.Save.RepairedFileDevice && id.inode == d.Save.RepairedFileInode;
}

// Looks at the end of the file without opening it for writing; `tail` gets the image there.
Target CheckTarget(Machine& m, const DataBlock& d, const char* path, SettingsImage& tail) {
  if (*path == '\0') return Target::kUnreadable;
  dos::Result<uint16_t> handle = dos::Open(m, path, dos::Access::kRead);
  if (!handle.ok()) return Target::kUnreadable;
  TailRead read = ReadImageTail(m, handle.value, tail);
  dos::Close(m, handle.value);
  if (read.read && !IsSettingsImage(tail) && IsRepairedProgramFile(m, d, path)) return Target::kImage;
  if (read.too_short || (read.read && !IsSettingsImage(tail))) return Target::kNotAnImage;
  return read.read ? Target::kImage : Target::kUnreadable;
}

// The program file could be read but no copy of it made to write (the running program's
// file is written through a copy that replaces it, so a save is never torn): the real cause
// on its row, then the message of the step that failed: a copy without room fails at its
// writing, one in a directory that cannot be written at the open, whose path request follows.
void ShowCopyFailure(Machine& m, DataBlock& d) {
  switch (m.files().LastCopyFailure()) {
    case DosFileSystem::CopyFailure::kNone: return;
    case DosFileSystem::CopyFailure::kNoRoom:
      WriteBytes(m, kNoRoomForACopy.data(), static_cast<uint16_t>(kNoRoomForACopy.size()));
      d.Save.LastSaveError = SaveError::kWrite;
      WriteBytes(m, "\r\n", 2);
      ShowSaveError(m, d);
      d.Save.LastSaveError = SaveError::kNone;
      return;
    case DosFileSystem::CopyFailure::kDirectoryNotWritable:
      WriteBytes(m, kDirectoryNotWritable.data(), static_cast<uint16_t>(kDirectoryNotWritable.size()));
      return;
  }
}

// Step 3: the program file opened for reading and writing, through the path request for as
// long as that fails (Ctrl-Break at the request leaves the save for the command line).
uint16_t OpenProgramFile(Machine& m, DataBlock& d, SettingsImage& old_tail) {
  SettingsImage& s = d.Image;
  for (;;) {
    const char* path = d.Save.ProgramFile.data();
    Target target = CheckTarget(m, d, path, old_tail);
    if (target == Target::kImage) {
      dos::Result<uint16_t> handle = dos::Open(m, path, dos::Access::kReadWriteReplace);
      if (handle.ok()) return handle.value;
    }
    s.SaveFlags &= static_cast<uint8_t>(~kFileOpenedBit);
    if (target == Target::kNotAnImage) WriteBytes(m, kNotAnImage.data(), static_cast<uint16_t>(kNotAnImage.size()));
    if (target == Target::kImage) ShowCopyFailure(m, d);
    WriteBytes(m, s.PathRequestBlock, s.PathRequestLength.Get() <= kPathRequestBytes ? s.PathRequestLength.Get()
                                                                                   : kPathRequestBytes);
    AskProgramPath(m, d);
  }
}

// Steps 5 to 8 on the open file. On a failure before the close, the old image is put back
// so that closing the handle leaves the file as it was.
SaveError WriteImage(Machine& m, DataBlock& d, uint16_t handle, const SettingsImage& old_tail) {
  SettingsImage written = d.Image;
  SaveError error = SaveError::kNone;
  if (!dos::Seek(m, handle, dos::SeekFrom::kEnd, kImageDistance).ok()) {
    error = SaveError::kMovePointer;
  } else {
    dos::Result<uint16_t> put = dos::Write(m, handle, &written, kImageBytes);
    if (!put.ok() || put.value != kImageBytes) {
      error = SaveError::kWrite;
    } else if (!dos::Seek(m, handle, dos::SeekFrom::kEnd, kImageDistance).ok()) {
      error = SaveError::kMovePointer;
    } else {
      SettingsImage back;
      dos::Result<uint16_t> got = dos::Read(m, handle, &back, kImageBytes);
      // What was read back must be what was written; a file that gives other bytes is no
      // successful save.
      if (!got.ok() || got.value != kImageBytes || std::memcmp(&back, &written, kSettingsImageSize) != 0) {
        error = SaveError::kWrite;
      } else {
        d.Image = back;
      }
    }
  }
  if (error != SaveError::kNone && dos::Seek(m, handle, dos::SeekFrom::kEnd, kImageDistance).ok()) {
    dos::Write(m, handle, &old_tail, kImageBytes);
  }
  if (dos::Close(m, handle) != 0 && error == SaveError::kNone) error = SaveError::kClose;
  return error;
}

void ReportFailure(Machine& m, DataBlock& d, SaveError error, uint8_t flags_before) {
  SettingsImage& s = d.Image;
  if (d.Exec.ReminderScreenUp) s.EditEnabled = 1;
  s.SaveFlags = static_cast<uint8_t>(flags_before & ~kFileOpenedBit);
  s.LastSaveFlags = s.FailedSaveFlags;  // 0: everything counts as changed
  UpdateSaveState(d);
  RestoreScreen(m, d.Console);
  SetCursor(m, d.Console.CursorPos);
  d.Save.LastSaveError = error;
  ShowSaveError(m, d);
}

// Step 9, items 1 to 5: everything counts as saved.
void MarkSaved(DataBlock& d) {
  SettingsImage& s = d.Image;
  s.SavedHotkey = s.Hotkey;
  SettleMacroFields(d);
  s.SaveFlags |= kAllUnchangedBits;
  TakeSaveCopies(d);
  s.LastSaveFlags = s.SaveFlags;
  // The switch records, the save state and the "Color" word in their normal colours.
  RefreshSaveState(d, true);
  uint8_t* attrs = s.MenuImage.Attrs + kStatusRow * kMenuCols + kColorWordColumn;
  std::memset(attrs, s.CommandScreenColor, kColorWordCells);
}

// Steps 2 to 9.5; false after a failure (reported).
bool WriteSettings(Machine& m, DataBlock& d) {
  SettingsImage& s = d.Image;
  uint8_t flags_before = s.SaveFlags;
  d.Save.LastSaveError = SaveError::kNone;
  s.EditEnabled = 0;
  SettingsImage old_tail;
  uint16_t handle = OpenProgramFile(m, d, old_tail);
  // The copy of the last save is taken once the file is open: a save given up at the path
  // request (Ctrl-Break) leaves the changes counting as unsaved.
  s.LastSaveFlags = s.SaveFlags;
  s.SaveFlags |= kFileOpenedBit;
  SaveError error = WriteImage(m, d, handle, old_tail);
  if (error != SaveError::kNone) {
    ReportFailure(m, d, error, flags_before);
    return false;
  }
  MarkSaved(d);
  return true;
}

}  // namespace

void ShowSaveError(Machine& m, const DataBlock& d) {
  const SettingsImage& s = d.Image;
  const uint8_t* text = s.CloseError;
  uint16_t length = s.CloseErrorLength.Get();
  switch (d.Save.LastSaveError) {
    case SaveError::kNone: return;
    case SaveError::kMovePointer:
      text = s.MovePointerError;
      length = s.MovePointerErrorLength.Get();
      break;
    case SaveError::kWrite:
      text = s.WriteError;
      length = s.WriteErrorLength.Get();
      break;
    case SaveError::kClose: break;
  }
  // The counts include the NUL behind each text, which the console shows as nothing.
  WriteBytes(m, text, static_cast<uint16_t>(std::clamp<uint16_t>(length, 1, 21) - 1));
  WriteBytes(m, "\r\n", 2);
}

ResultCode SaveSettings(Machine& m, DataBlock& d) {
  SaveScreen(m, d.Console);
  return SaveFromStep2(m, d);
}

ResultCode SaveFromStep2(Machine& m, DataBlock& d) {
  ConsoleState& c = d.Console;
  d.Save.NoticeShown = false;
  d.Save.CopyLineReady = false;
  for (;;) {
    if (!WriteSettings(m, d)) return ResultSaveFailed;
    if (!d.Image.SaveNoticeSwitch) {
      RestoreScreen(m, c);
      SetCursor(m, c.CursorPos);
      return ResultSaved;
    }
    d.Save.NoticeShown = true;
    uint8_t key = ShowSaveNotice(m, d);
    if (key == 'c') {
      d.Image.SaveNoticeSwitch = 0;  // and saved so: the next round writes it
      continue;
    }
    if (key == 's') return CopyCommand(m, d);
    if (!c.ScreenSaveInhibit) {
      WriteBytes(m, "\r\n\n", 3);
      RestoreScreen(m, c);
      SetCursor(m, c.CursorPos);
    }
    return ResultSaved;
  }
}

void AskProgramPath(Machine& m, DataBlock& d) {
  SettingsImage& s = d.Image;
  for (int i = 0; i < kPathPromptBytes && s.PathPromptLine[i] != 0; ++i) bios::Teletype(m, s.PathPromptLine[i]);
  int row = GetCursor(m).Row();
  SetCursor(m, ScreenPos(row, kPathInputColumn));
  while (!bios::PeekKey(m)) m.WaitForInput(m.NowNs() + 55'000'000);
  Attribute colour = s.CommandScreenColor;
  Attribute field = static_cast<Attribute>((colour << 4) | (colour >> 4));
  bios::WriteCell(m, kBlank, field, kPathInputCells);

  uint8_t typed[kProgramPathBytes] = {};
  int length = 0;
  for (;;) {
    KeyWord key = bios::ReadKey(m);
    uint8_t ch = key.Char();
    // Ctrl-Break (Ctrl-C where the terminal has no Break key) gives the save up at once, and
    // so does Esc: DOS, asked whether a key waits, meets the break and the shell restarts at
    // its command line with the changes still unsaved.
    if (key.word == kBreakKeyWord || ch == kEscape) {
      m.memory().Write8(bda::kSegment, bda::kBreakFlag, kBreakSeen);
      dos::KeyWaiting(m);
      continue;  // only when no break handler takes it
    }
    if (ch == kReturn) break;
    if (ch == kBackspace) {
      if (length == 0) continue;
      --length;
      ScreenPos at = GetCursor(m);
      SetCursor(m, ScreenPos(at.Row(), at.Col() - 1));
      bios::WriteCell(m, kBlank, field, 1);
      continue;
    }
    // An extended key (character 0) types nothing; the path keeps its NUL.
    if (ch == 0 || length == kTypedPathMax) continue;
    if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 'a' + 'A');
    typed[length++] = ch;
    bios::Teletype(m, ch);
  }
  std::memset(s.ProgramPath, 0, kProgramPathBytes);
  std::memcpy(s.ProgramPath, typed, static_cast<size_t>(length));
  s.ProgramPathLength.Set(static_cast<uint16_t>(length + 1));
  d.Save.ProgramFile.fill(0);
  std::copy_n(typed, length, d.Save.ProgramFile.begin());

  // The example line shows the directory of the last typed path behind " i.e. C:\PELTIMAR\".
  int from = 0;
  if (length >= 2 && typed[1] == ':') from = length >= 3 && typed[2] == '\\' ? 3 : 2;
  uint8_t* example = s.PathRequestBlock + kPathExampleOffset;
  std::memset(example, kBlank, kPathExampleBytes);
  std::memcpy(example, typed + from, static_cast<size_t>(std::min(length - from, kPathExampleBytes)));
  ClearScreen(m, d);
}

}  // namespace qel
