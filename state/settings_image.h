// The settings image: the last 9288 bytes of the shell's program file, byte for byte. Every
// saved setting lives here (colours, the function-key table, macros, command history, the menu
// screen, reminders, switches, hotkey), together with the texts the save itself prints. The
// struct is the file format: one byte per byte, words little-endian, no padding. A layout
// error fails the build below, not a user's saved settings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/scan_codes.h"

namespace qel {

inline constexpr size_t kSettingsImageSize = 9288;

// A 16-bit little-endian word as stored in the file, at any byte offset.
struct LeWord {
  uint8_t bytes[2];
  constexpr uint16_t Get() const { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
  constexpr void Set(uint16_t v) {
    bytes[0] = static_cast<uint8_t>(v);
    bytes[1] = static_cast<uint8_t>(v >> 8);
  }
};

// Identifiers of the commands a function-key slot can hold. Only this program reads them.
enum class CommandId : uint16_t {
  ShowMenu = 1,    // F1
  ExitCommand,     // F2
  ToneSwitch,      // F3
  ClockSwitch,     // F4
  ColorCommand,    // F5
  SaveSettings,    // F6
  ReminderScreen,  // F7
  RecallBrowser,   // F8
  ClearScreen,     // F9
  EditKeys,        // F10
  MacroTypeAndRun,
  MacroType,
  DrivePath,
  NoCommand,
};

inline constexpr int kSlotCount = 40;
inline constexpr int kBuiltInSlots = 10;
inline constexpr int kMacroSlots = 30;
inline constexpr int kMacroSlotBytes = 80;
inline constexpr int kMacroTextMax = 78;  // the "$" behind it and BackStep must fit the slot
inline constexpr uint8_t kMacroTextEnd = '$';

// The command history: a ring between a guard and an end marker.
inline constexpr int kHistoryRingBytes = 640;
inline constexpr uint8_t kHistoryGuard = 0xF0;
inline constexpr uint8_t kHistoryEntryStart = 0xF4;
inline constexpr uint8_t kHistoryEndMarker = 0xF7;
inline constexpr uint8_t kHistorySentinel = 0xF4;
inline constexpr uint8_t kHistoryWriteMarker = 0xFD;
inline constexpr int kHistoryEntryMax = 80;

struct HistoryStorage {
  uint8_t Guard;                    // F0h
  uint8_t Ring[kHistoryRingBytes];  // entries (F4h, length, text), the write marker FDh, zeros
  uint8_t EndMarker;                // F7h
  uint8_t Sentinel;                 // F4h
  LeWord Size;                      // 640
};

// Positions are indexes into the ring.
struct HistoryStateBlock {
  LeWord HistoryViewPos;   // the F4h of the entry the recall screen selects
  LeWord SelectedLength;   // length of that entry
  LeWord HistoryWritePos;  // the write marker; with the word in front of it, the history's
                           // state that tells whether it changed since the start or the save
  uint8_t HistoryNotEmpty;
  uint8_t RecallMarker;
  uint8_t RecallInsertMode;
  uint8_t RecallOverflow;
  uint8_t Reserved[12];
};

inline constexpr int kMenuCells = 2000;
inline constexpr int kMenuCols = 80;

struct MenuPlanes {
  uint8_t Chars[kMenuCells];  // 25 rows of 80 characters, row 0 first
  LeWord PlaneDistance;       // 2000: from the character plane to the attribute plane
  uint8_t Attrs[kMenuCells];
};

// Reminders, stored column by column; element 0 of each column is a working cell of the
// reminder screen, elements 1 to 16 the reminders.
inline constexpr int kReminderCount = 16;
inline constexpr int kReminderColumn = kReminderCount + 1;
inline constexpr int kMessageChars = 40;

struct StoredDate {  // as DOS function 2Ah reports it; all zero: no date
  LeWord Year;
  uint8_t Day;
  uint8_t Month;
};

struct StoredTime {
  uint8_t Digits[4];  // hour tens (blank for 1 to 9), hour units, minute tens, minute units
  uint8_t AmPm[2];    // "am" or "pm"
  LeWord AlarmTime;   // hour * 256 + minute
};

struct StoredMessage {
  LeWord Count;  // 40, the editor's character count while a message is typed
  uint8_t Zero[2];
  uint8_t Text[kMessageChars];
};

struct ReminderBlock {
  uint8_t ReminderStatus[kReminderColumn];  // 0 Off, 1 On, 2 Answered, 4 Unanswered
  uint8_t VisualFlag[kReminderColumn];
  uint8_t SoundFlag[kReminderColumn];
  StoredDate ReminderDate[kReminderColumn];
  StoredDate LastRecurDate[kReminderColumn];
  uint8_t RecurBits[kReminderColumn];
  uint8_t Unused[kReminderColumn];        // 88h
  StoredTime TimeRecord[kReminderCount];  // reminders 1 to 16
  uint8_t AlarmList[64];                  // rebuilt at every start
  uint8_t EditorWorkByte;
  StoredMessage MessageRecord[kReminderColumn];  // reminders 1 to 16, then a spare record
  uint8_t RecurKind[kReminderColumn];            // 0 to 6
};

// The hotkey is Alt and a letter: the keyboard's scan codes of A to Z, in that order.
inline constexpr uint8_t kLetterScanCodes[26] = {
    scan::kA, scan::kB, scan::kC, scan::kD, scan::kE, scan::kF, scan::kG, scan::kH, scan::kI,
    scan::kJ, scan::kK, scan::kL, scan::kM, scan::kN, scan::kO, scan::kP, scan::kQ, scan::kR,
    scan::kS, scan::kT, scan::kU, scan::kV, scan::kW, scan::kX, scan::kY, scan::kZ};

// Bits of SaveFlags.
inline constexpr uint8_t kClockOnBit = 0x01;
inline constexpr uint8_t kTonesOnBit = 0x02;
inline constexpr uint8_t kHotkeySavedBit = 0x04;
inline constexpr uint8_t kRemindersSavedBit = 0x08;
inline constexpr uint8_t kHistorySavedBit = 0x10;
inline constexpr uint8_t kColorsSavedBit = 0x20;
inline constexpr uint8_t kMacrosSavedBit = 0x40;
inline constexpr uint8_t kFileOpenedBit = 0x80;

inline constexpr int kProgramPathBytes = 60;
inline constexpr int kPathRequestBytes = 172;
inline constexpr int kPathPromptBytes = 61;

#pragma pack(push, 1)
struct SettingsImage {
  uint8_t ChangedItemColor;  // red on the background of the Shift and Alt keys colour
  uint8_t Zero;
  LeWord MenuBorderColor;  // the colour is the low byte of each of these four words
  LeWord FKeyColor;        // F1-10 and Ctrl keys
  LeWord ShiftAltColor;    // Shift and Alt keys
  LeWord HeaderBoxColor;   // small header boxes
  LeWord Reserved10[4];
  uint8_t Marker[10];  // "From here:": this is a settings image
  uint8_t Reserved28;
  LeWord CurrentSlot;              // twice the slot number last decoded
  LeWord SlotCommand[kSlotCount];  // a CommandId per function-key slot 1 to 40
  LeWord MacroTypeAndRun;          // the three template commands
  LeWord MacroType;
  LeWord DrivePath;
  uint8_t AlarmHoldFlags[kMacroSlots];  // macro slots 11 to 40
  LeWord AlarmHoldFlagsRef;             // recomputed at every start
  uint8_t MacroBuffer[kMacroSlots][kMacroSlotBytes];
  HistoryStorage HistoryBuffer;
  MenuPlanes MenuImage;
  HistoryStateBlock HistoryState;
  uint8_t Unused7218[160];
  ReminderBlock ReminderData;
  uint8_t DrivePathBuffer[69];
  uint8_t LastCommand[235];
  LeWord BannerPause;
  LeWord RunCounter;
  uint8_t HelpScreenColor;  // copy of the command-screen colour for the help screen
  uint8_t Reserved8866[2];
  LeWord ProgramPathLength;                // with its terminating NUL
  uint8_t StartDrive;                      // 0 = A
  uint8_t CopyHead[5];                     // "copy ", directly in front of the path
  uint8_t ProgramPath[kProgramPathBytes];  // NUL-terminated, NUL-padded
  uint8_t Reserved8936[5];
  uint8_t ExeText[5];  // ".EXE" and a NUL
  uint8_t PathRequestBlock[kPathRequestBytes];
  uint8_t PathRequestEnd;                    // NUL
  uint8_t PathPromptLine[kPathPromptBytes];  // NUL-terminated
  LeWord PathRequestLength;                  // 172
  uint8_t MovePointerError[20];
  LeWord MovePointerErrorLength;
  uint8_t WriteError[21];
  LeWord WriteErrorLength;
  uint8_t CloseError[18];
  LeWord CloseErrorLength;
  uint8_t SaveNoticeSwitch;  // SaveNoticeMode: 1 show the notice after a save, 0 do not
  uint8_t SaveNoticeForm;    // SaveNoticeMode: 1 full notice, FFh terse notice
  LeWord Hotkey;             // scan code in the high byte
  uint8_t Reserved9251[2];
  uint8_t HotkeyMode;
  LeWord SavedHotkey;  // the hotkey as of the last save
  uint8_t Reserved9256[4];
  LeWord ReminderScratch;
  uint8_t SaveFlags;
  uint8_t ChimeDone[4];     // full hour, quarter past, half past, quarter to
  uint8_t LastSaveFlags;    // SaveFlags as of the last save
  uint8_t FailedSaveFlags;  // 0; copied into LastSaveFlags when a save fails
  uint8_t EditEnabled;
  uint8_t ColorCopy;          // command-screen colour, written and never read
  uint8_t ColorDigits[2];     // its two hexadecimal digits, then:
  uint8_t ColorDigitsEnd[3];  // Return, line feed, "$"
  uint8_t Reserved9276[2];
  uint8_t CommandScreenColor;
  uint8_t Reserved9279[9];
};
#pragma pack(pop)

#define QEL_AT(field, offset) static_assert(offsetof(SettingsImage, field) == (offset), #field)
QEL_AT(ChangedItemColor, 0);
QEL_AT(Zero, 1);
QEL_AT(MenuBorderColor, 2);
QEL_AT(FKeyColor, 4);
QEL_AT(ShiftAltColor, 6);
QEL_AT(HeaderBoxColor, 8);
QEL_AT(Reserved10, 10);
QEL_AT(Marker, 18);
QEL_AT(Reserved28, 28);
QEL_AT(CurrentSlot, 29);
QEL_AT(SlotCommand, 31);
QEL_AT(MacroTypeAndRun, 111);
QEL_AT(MacroType, 113);
QEL_AT(DrivePath, 115);
QEL_AT(AlarmHoldFlags, 117);
QEL_AT(AlarmHoldFlagsRef, 147);
QEL_AT(MacroBuffer, 149);
QEL_AT(HistoryBuffer, 2549);
QEL_AT(HistoryBuffer.Ring, 2550);
QEL_AT(HistoryBuffer.EndMarker, 3190);
QEL_AT(HistoryBuffer.Sentinel, 3191);
QEL_AT(HistoryBuffer.Size, 3192);
QEL_AT(MenuImage, 3194);
QEL_AT(MenuImage.PlaneDistance, 5194);
QEL_AT(MenuImage.Attrs, 5196);
QEL_AT(HistoryState, 7196);
QEL_AT(Unused7218, 7218);
QEL_AT(ReminderData, 7378);
QEL_AT(ReminderData.VisualFlag, 7395);
QEL_AT(ReminderData.SoundFlag, 7412);
QEL_AT(ReminderData.ReminderDate, 7429);
QEL_AT(ReminderData.LastRecurDate, 7497);
QEL_AT(ReminderData.RecurBits, 7565);
QEL_AT(ReminderData.Unused, 7582);
QEL_AT(ReminderData.TimeRecord, 7599);
QEL_AT(ReminderData.AlarmList, 7727);
QEL_AT(ReminderData.EditorWorkByte, 7791);
QEL_AT(ReminderData.MessageRecord, 7792);
QEL_AT(ReminderData.RecurKind, 8540);
QEL_AT(DrivePathBuffer, 8557);
QEL_AT(LastCommand, 8626);
QEL_AT(BannerPause, 8861);
QEL_AT(RunCounter, 8863);
QEL_AT(HelpScreenColor, 8865);
QEL_AT(Reserved8866, 8866);
QEL_AT(ProgramPathLength, 8868);
QEL_AT(StartDrive, 8870);
QEL_AT(CopyHead, 8871);
QEL_AT(ProgramPath, 8876);
QEL_AT(Reserved8936, 8936);
QEL_AT(ExeText, 8941);
QEL_AT(PathRequestBlock, 8946);
QEL_AT(PathRequestEnd, 9118);
QEL_AT(PathPromptLine, 9119);
QEL_AT(PathRequestLength, 9180);
QEL_AT(MovePointerError, 9182);
QEL_AT(MovePointerErrorLength, 9202);
QEL_AT(WriteError, 9204);
QEL_AT(WriteErrorLength, 9225);
QEL_AT(CloseError, 9227);
QEL_AT(CloseErrorLength, 9245);
QEL_AT(SaveNoticeSwitch, 9247);
QEL_AT(SaveNoticeForm, 9248);
QEL_AT(Hotkey, 9249);
QEL_AT(Reserved9251, 9251);
QEL_AT(HotkeyMode, 9253);
QEL_AT(SavedHotkey, 9254);
QEL_AT(Reserved9256, 9256);
QEL_AT(ReminderScratch, 9260);
QEL_AT(SaveFlags, 9262);
QEL_AT(ChimeDone, 9263);
QEL_AT(LastSaveFlags, 9267);
QEL_AT(FailedSaveFlags, 9268);
QEL_AT(EditEnabled, 9269);
QEL_AT(ColorCopy, 9270);
QEL_AT(ColorDigits, 9271);
QEL_AT(ColorDigitsEnd, 9273);
QEL_AT(Reserved9276, 9276);
QEL_AT(CommandScreenColor, 9278);
QEL_AT(Reserved9279, 9279);
#undef QEL_AT
static_assert(sizeof(SettingsImage) == kSettingsImageSize);
static_assert(alignof(SettingsImage) == 1);

inline constexpr uint8_t kImageMarker[10] = {'F', 'r', 'o', 'm', ' ', 'h', 'e', 'r', 'e', ':'};

inline std::span<uint8_t, kSettingsImageSize> Bytes(SettingsImage& image) {
  return std::span<uint8_t, kSettingsImageSize>(reinterpret_cast<uint8_t*>(&image), kSettingsImageSize);
}
inline std::span<const uint8_t, kSettingsImageSize> Bytes(const SettingsImage& image) {
  return std::span<const uint8_t, kSettingsImageSize>(reinterpret_cast<const uint8_t*>(&image),
                                                      kSettingsImageSize);
}

}  // namespace qel
