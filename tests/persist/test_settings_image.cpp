// The settings image: its byte layout, its shipped contents, reading it from the end of the
// program file, and surviving a file whose end holds no image or a damaged one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "persist/image_loader.h"
#include "state/settings_image.h"
#include "persist/shipped_image.h"
#include "state/menu_status.h"
#include "platform/dos.h"
#include "platform/dos_kernel.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::TempDir;
using testkit::TestMachine;

// Checks the settings image as raw bytes, as a menu screen and as something loaded from a program
// file. The helpers turn an image or a menu row into a string, so that offsets, whole images and
// screen text can be compared directly. The ProgramFile tests write an image behind filler bytes
// and load it through a test machine, while the damage tests hand altered copies straight to
// CheckImage or RepairImage. Both report the replaced groups as a bit set, and a repaired image
// must pass a second RepairImage with 0.
std::string Raw(const SettingsImage& s, size_t offset, size_t count) {
  auto bytes = Bytes(s);
  return std::string(reinterpret_cast<const char*>(bytes.data()) + offset, count);
}

// Comparing two of these strings covers the whole image, NUL bytes included, so a change in a
// field that no test names still shows.
std::string AsString(const SettingsImage& s) { return Raw(s, 0, kSettingsImageSize); }

// A menu row with the line characters drawn in ASCII, so expected rows read like the screen.
std::string MenuRow(const MenuPlanes& m, int row) {
  std::string out;
  for (int col = 0; col < kMenuCols; ++col) {
    // The plane is stored row by row: row 2, column 52 is cell 2 * 80 + 52 = 212.
    uint8_t c = m.Chars[row * kMenuCols + col];
    switch (c) {
      case 0xC4:
        out += '-';
        break;
      case 0xB3:
        out += '|';
        break;
      case 0xDA:
      case 0xBF:
      case 0xC0:
      case 0xD9:
      case 0xC3:
      case 0xB4:
        // Corners and side joints all become a plus sign, so rows compared through this helper do
        // not tell one corner from another.
        out += '+';
        break;
      case 0x18:
        out += '^';
        break;
      default:
        out += static_cast<char>(c);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Layout and shipped contents

TEST(SettingsImageLayout, ShippedBytesStandAtTheOffsetsOfTheFormat) {
  const SettingsImage& s = ShippedImage();
  // The length of the expected string sets how many bytes are compared, which is why strings
  // holding NULs are built with an explicit count. Words stand low byte first: D0 07 at offset
  // 5194 is 0x07D0, or 2000, the 80 by 25 cells of one plane.
  struct Case {
    size_t offset;
    std::string bytes;
  } cases[] = {
      {0, std::string("\x04\x00\x07\x00\x09\x00\x0B\x00\x0F\x00", 10)},  // ColorSet words
      {18, "From here:\x19"},
      {31, std::string("\x01\x00\x02\x00", 4)},                    // slots F1, F2
      {111, std::string("\x0B\x00\x0C\x00\x0D\x00", 6)},           // the templates
      {149, "$$$$"},                                               // MacroBuffer
      {2549, "\xF0\xFD\xF4\x03nul"},                               // guard, ring
      {3190, std::string("\xF7\xF4\x80\x02", 4)},                  // end, sentinel, 640
      {5194, std::string("\xD0\x07", 2)},                          // plane distance
      {7196, std::string("\x01\x00\x00\x00\x00\x00", 6)},          // view, length, write
      {7378, std::string("\x00\x01\x01", 3)},                      // status 0..2
      {7429, std::string("\x04\x00\x00\x00\x00\x00\x00\x00", 8)},  // date cell, date 1
      {7582, "\x88\x88"},
      {7599, std::string("0000pm\x00\x00", 8)},        // TimeRecord 1
      {7792, std::string("\x28\x00\x00\x00    ", 8)},  // MessageRecord 1
      {8861, std::string("\x00\x26\x00\x00\x1B", 5)},  // pause, counter, help
      {8871, "copy "},
      {8941, std::string(".EXE\0", 5)},
      {9180, std::string("\xAC\x00Move Pointer Error.\x00\x14\x00", 24)},
      {9204, std::string("Write to File Error.\x00\x15\x00", 23)},
      {9227, std::string("Close File Error.\x00\x12\x00", 20)},
      {9247, std::string("\x01\x01\x00\x25", 4)},          // notice, hotkey
      {9253, std::string("\x00\x00\x25", 3)},              // mode, saved hotkey
      {9262, std::string("\x03\xFF\xFF\xFF\xFF\x03", 6)},  // flags, chimes, copy
      {9270, std::string("\x1B"
                         "1B\r\n$",
                         6)},
      {9278, "\x1B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Raw(s, c.offset, c.bytes.size()), c.bytes) << "offset " << c.offset;
  }
}

TEST(SettingsImageLayout, PathRequestTextsAreTheSavesOwn) {
  const SettingsImage& s = ShippedImage();
  // The comparison also fixes the block's length, since a string of kPathRequestBytes bytes must
  // equal the whole text.
  std::string block = Raw(s, 8946, kPathRequestBytes);
  EXPECT_EQ(block,
            "\r\n        Unable to open file. Please enter the full pathname (with extension).\r\n\r\n"
            " i.e. C:\\PELTIMAR\\" +
                std::string(50, ' ') + "\r\n\n      \xBA\r\n      \xBA\r\n");
  // The text begins and ends with a NUL, and both count towards the 62 bytes. Without the explicit
  // length the expected string would stop at the first NUL and be empty.
  EXPECT_EQ(Raw(s, 9118, 62), std::string("\0      \xC8\xCD\xCD\x1A\xCD\xCD\x1A\xCD\xCD\x1A"
                                          " pathname  [to abort hit Ctrl-brk then <cr>]\0",
                                          62));
}

TEST(SettingsImageLayout, ShippedMenuScreen) {
  const MenuPlanes& m = ShippedImage().MenuImage;
  // A text may be shorter than the 80 columns; then just that many leading cells are compared. Row
  // 6 stops after 7 cells here and has its next 26 checked separately below.
  const std::vector<std::pair<int, std::string>> rows = {
      {0, std::string(30, ' ') + "+------------------+" + std::string(30, ' ')},
      {1, "+-----------------------------+    Q    E    L   +-----------------------------+"},
      {2, "|  Time tones ON  Clock ON    +------------------+  Color 1B Changes           |"},
      {3, "|+F---+F1  QEL MENU                     +F---+F2  EXIT                         |"},
      {4, "|| K  |F3  TONES                        | K  |F4  CLOCK                        |"},
      {5, "||  E |F5  COLOR                        |  E |F6  SAVE                         |"},
      {6, "||   Y|"},
      {7, "|+----+F9  CLS                          +----+F10 EDIT KEYS                    |"},
      {8, "|+S---+F1                               +S---+F2                               |"},
      {18, "|+----+F1                               +----+F2                               |"},
      {19, "|| A  |F3                               | A  |F4                               |"},
      {23, "|  HIT ANY KEY FOR COMMAND LINE- ANY ^ COMMANDS IN RED HAVE NOT ^ BEEN SAVED.  |"},
      {24, "+------------------------------------------------------------------------------+"},
  };
  for (const auto& [row, text] : rows)
    EXPECT_EQ(MenuRow(m, row).substr(0, text.size()), text) << "row " << row;
  EXPECT_EQ(MenuRow(m, 6).substr(7, 26), "F7  TIME-DATE-REMINDERS   ");

  auto attr = [&](int row, int col) { return m.Attrs[row * kMenuCols + col]; };
  // Cells on both sides of a colour change are listed. In row 23 the word RED covers columns 51 to
  // 53 in 0x04, and column 54 is back to 0x0B. In row 2 the text "Color 1B" ends at column 59,
  // still in the colour it names.
  struct Cell {
    int row, col;
    uint8_t attr;
  } cells[] = {
      {0, 0, 0x00},   {0, 30, 0x07},  {1, 0, 0x07},   {1, 35, 0x0F},  {2, 0, 0x07},
      {2, 5, 0x0B},   {2, 52, 0x1B},  {2, 59, 0x1B},  {2, 60, 0x0B},  {3, 1, 0x0F},
      {3, 2, 0x09},   {4, 3, 0x09},   {4, 2, 0x09},   {3, 20, 0x09},  {3, 60, 0x09},
      {8, 2, 0x0B},   {8, 20, 0x0B},  {13, 20, 0x09}, {18, 20, 0x0B}, {23, 5, 0x0B},
      {23, 37, 0x04}, {23, 51, 0x04}, {23, 53, 0x04}, {23, 54, 0x0B}, {24, 40, 0x07},
  };
  for (const Cell& c : cells) EXPECT_EQ(attr(c.row, c.col), c.attr) << c.row << "," << c.col;
}

TEST(SettingsImageLayout, ShippedTablesAndReminders) {
  const SettingsImage& s = ShippedImage();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // Built-in slots hold their own number counted from 1, so slot 0 holds 1; the slots after them
    // hold no command.
    uint16_t expected = slot < kBuiltInSlots ? slot + 1 : static_cast<uint16_t>(CommandId::NoCommand);
    EXPECT_EQ(s.SlotCommand[slot].Get(), expected) << slot;
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.MacroBuffer), sizeof s.MacroBuffer),
            std::string(sizeof s.MacroBuffer, '$'));
  for (int k = 0; k < kMacroSlots; ++k) EXPECT_EQ(s.AlarmHoldFlags[k], 0);
  const ReminderBlock& r = s.ReminderData;
  // Status, flags, dates and recurrence are indexed by the reminder's number from 1, but the
  // records start at 0, so reminder n has its message at n - 1.
  for (int n = 1; n <= kReminderCount; ++n) {
    EXPECT_EQ(r.ReminderStatus[n], 1);
    EXPECT_EQ(r.VisualFlag[n], 1);
    EXPECT_EQ(r.SoundFlag[n], 1);
    EXPECT_EQ(r.ReminderDate[n].Year.Get(), 0);
    EXPECT_EQ(r.RecurBits[n], 0);
    EXPECT_EQ(r.RecurKind[n], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.MessageRecord[n - 1].Text), kMessageChars),
              std::string(kMessageChars, ' '));
  }
  // The shipped image passes its own check.
  SettingsImage copy = s;
  // RepairImage works in place, hence the copy; the comparison after it shows that a result of 0
  // also means no byte was altered.
  EXPECT_EQ(RepairImage(copy), 0);
  EXPECT_EQ(AsString(copy), AsString(s));
}

// ---------------------------------------------------------------------------------------------
// Reading from the program file

class ProgramFile : public ::testing::Test {
 public:
  // Drive D is mapped to the temporary directory, so a file written through dir is found by the
  // machine as D:\QELSHELL.
  MachineConfig Config() {
    MachineConfig c;
    c.drives = {{'D', dir.path()}};
    c.host_directory = dir.path();
    return c;
  }
  // The program file: some program bytes, then `tail`.
  void WriteProgram(const std::string& tail) { dir.Write("QELSHELL", std::string(40000, '\x90') + tail); }
  // Builds a new machine for each load, so no machine state passes from one load to the next; the
  // directory belongs to the fixture and outlasts it.
  LoadedImage Load() {
    TestMachine tm(Config());
    return LoadSettingsImage(tm.m(), "D:\\QELSHELL");
  }
  // Has to be public: the case lambdas reach it through a ProgramFile reference, which a derived
  // test class may not do with a protected member.
  TempDir dir;
};

TEST_F(ProgramFile, ImageAtTheEndIsReadAsStored) {
  SettingsImage saved = ShippedImage();
  saved.RunCounter.Set(7);
  saved.CommandScreenColor = 0x1E;
  // The 8 bytes include the closing dollar sign, which ends the macro text. The rest of the slot
  // keeps its shipped dollar signs.
  std::memcpy(saved.MacroBuffer[3], "dir /w\r$", 8);
  // The slot table lists the built-in slots first, so macro 3 is run by entry kBuiltInSlots + 3.
  saved.SlotCommand[kBuiltInSlots + 3].Set(static_cast<uint16_t>(CommandId::MacroTypeAndRun));
  WriteProgram(AsString(saved));
  LoadedImage loaded = Load();
  EXPECT_EQ(loaded.outcome, ImageOutcome::kStored);
  EXPECT_EQ(loaded.replaced, 0);
  EXPECT_EQ(AsString(loaded.image), AsString(saved));
  EXPECT_EQ(LoadNotice(loaded), "");
}

TEST_F(ProgramFile, NoUsableImageGivesTheShippedOne) {
  SettingsImage unmarked = ShippedImage();
  // The three damaged markers differ from the right one in a single byte each, at the start, the
  // end and in the middle. Together they fail a check that compares just part of the marker.
  unmarked.Marker[0] = 'f';
  SettingsImage marker_end_damaged = ShippedImage();
  marker_end_damaged.Marker[sizeof marker_end_damaged.Marker - 1] = ';';
  SettingsImage marker_middle_damaged = ShippedImage();
  marker_middle_damaged.Marker[4] = '_';
  struct Case {
    const char* name;
    // Receives the fixture and leaves the program file as the case needs it. The lambdas that
    // capture by reference use the images above, which live until the test ends.
    std::function<void(ProgramFile&)> prepare;
    ImageOutcome outcome;
  } cases[] = {
      {"file shorter than an image",
       [](ProgramFile& f) { f.dir.Write("QELSHELL", std::string(kSettingsImageSize - 1, '\x90')); },
       ImageOutcome::kNotFound},
      {"empty file", [](ProgramFile& f) { f.dir.Write("QELSHELL", ""); }, ImageOutcome::kNotFound},
      {"no marker", [&](ProgramFile& f) { f.WriteProgram(AsString(unmarked)); }, ImageOutcome::kNotFound},
      {"marker damaged in its last byte", [&](ProgramFile& f) { f.WriteProgram(AsString(marker_end_damaged)); },
       ImageOutcome::kNotFound},
      {"marker damaged in a middle byte",
       [&](ProgramFile& f) { f.WriteProgram(AsString(marker_middle_damaged)); }, ImageOutcome::kNotFound},
      {"image not at the very end", [](ProgramFile& f) { f.WriteProgram(AsString(ShippedImage()) + "x"); },
       ImageOutcome::kNotFound},
      {"no such file", [](ProgramFile&) {}, ImageOutcome::kUnreadable},
  };
  for (const Case& c : cases) {
    // Clears away the file of the previous case, without which the last case would still find one.
    // The result is ignored because there is nothing to remove in the first round.
    std::remove(dir.File("QELSHELL").c_str());
    c.prepare(*this);
    LoadedImage loaded = Load();
    EXPECT_EQ(loaded.outcome, c.outcome) << c.name;
    // Even when no file could be opened, all groups count as replaced, since the whole image is
    // the shipped one.
    EXPECT_EQ(loaded.replaced, kImageAll) << c.name;
    EXPECT_EQ(AsString(loaded.image), AsString(ShippedImage())) << c.name;
    EXPECT_FALSE(LoadNotice(loaded).empty()) << c.name;
  }
}

TEST_F(ProgramFile, ReadFailureGivesTheShippedImage) {
  WriteProgram(AsString(ShippedImage()));
  TestMachine tm(Config());
  // The file itself holds a sound image, so the injected read error alone decides the outcome. It
  // is set before the load because that is where the read happens.
  tm.host.Faults().read_error = dos_error::kReadFault;
  LoadedImage loaded = LoadSettingsImage(tm.m(), "D:\\QELSHELL");
  EXPECT_EQ(loaded.outcome, ImageOutcome::kUnreadable);
  EXPECT_EQ(loaded.dos_error, dos_error::kReadFault);
  EXPECT_EQ(LoadNotice(loaded), " Unable to read the program file - the shipped settings are in use.");
}

TEST_F(ProgramFile, TailReadForTheSaveRefusesAShortFile) {
  dir.Write("SHORT", "tiny");
  WriteProgram(AsString(ShippedImage()));
  TestMachine tm(Config());
  SettingsImage image{};
  // The short file comes first and the sound one last, because the check after the loop looks at
  // what the final read left in image. Writing std::pair makes both paths const char pointers, so
  // the two elements have one type although the literals differ in length.
  for (auto [path, expect_read] : {std::pair{"D:\\SHORT", false}, std::pair{"D:\\QELSHELL", true}}) {
    auto handle = dos::Open(tm.m(), path, dos::Access::kReadWrite);
    // Stops the test here on a failed open, so that no invalid handle reaches the read or the
    // close.
    ASSERT_TRUE(handle.ok()) << path;
    TailRead tail = ReadImageTail(tm.m(), handle.value, image);
    EXPECT_EQ(tail.read, expect_read) << path;
    EXPECT_EQ(tail.too_short, !expect_read) << path;
    dos::Close(tm.m(), handle.value);
  }
  EXPECT_TRUE(HoldsSettingsImage(image));
}

// The build step appends the image once, however often it runs.
TEST_F(ProgramFile, BuildToolAppendsOneImage) {
  const std::string tool = std::string(QEL_BIN_DIR) + "/../tools/make_settings_image";
  dir.Write("prog", std::string(1000, '\x7F'));
  std::string command = tool + " --append " + dir.File("prog");
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The second run meets a file that already ends in an image and must not add another; the size
  // below allows for exactly one.
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string file = dir.Read("prog");
  ASSERT_EQ(file.size(), 1000 + kSettingsImageSize);
  EXPECT_EQ(file.substr(0, 1000), std::string(1000, '\x7F'));
  EXPECT_EQ(file.substr(1000), AsString(ShippedImage()));
}

// ---------------------------------------------------------------------------------------------
// Damaged images

using Image = SettingsImage;
struct Damage {
  const char* name;
  std::function<void(Image&)> damage;
  // The exact set expected from the repair: a group too many fails the case just as a missing one
  // does.
  ImageGroups replaced;
};

// The cases are written for UserImage, not for the shipped image. Its ring holds the entry start
// at 0, the length 4 at 1, "date" at 2 to 5 and the write marker at 6. Overwriting position 6
// therefore loses the marker, and a length of 5 makes the entry run from 2 into 6. Write position
// 640 is the first one outside a ring of 640 bytes.
std::vector<Damage> DamageCases() {
  return {
      {"history write position beyond the ring", [](Image& s) { s.HistoryState.HistoryWritePos.Set(640); },
       kImageHistory},
      {"no write marker at the write position", [](Image& s) { s.HistoryBuffer.Ring[6] = 'x'; },
       kImageHistory},
      {"history guard overwritten", [](Image& s) { s.HistoryBuffer.Guard = 0; }, kImageHistory},
      {"history view position beyond the ring", [](Image& s) { s.HistoryState.HistoryViewPos.Set(0xFFFF); },
       kImageHistory},
      {"history flag not a flag", [](Image& s) { s.HistoryState.HistoryNotEmpty = 2; }, kImageHistory},
      {"history ring with two write markers", [](Image& s) { s.HistoryBuffer.Ring[300] = 0xFD; }, kImageHistory},
      {"history entry longer than a line", [](Image& s) { s.HistoryBuffer.Ring[1] = 81; }, kImageHistory},
      {"history entry running into the write marker", [](Image& s) { s.HistoryBuffer.Ring[1] = 5; },
       kImageHistory},
      {"history ring without an entry", [](Image& s) { s.HistoryBuffer.Ring[0] = 0; }, kImageHistory},
      {"macro text without its end", [](Image& s) { std::memset(s.MacroBuffer[5], 'a', 79); }, kImageMacros},
      {"macro slot runs a built-in", [](Image& s) { s.SlotCommand[15].Set(1); }, kImageMacros},
      {"macro slot command unknown", [](Image& s) { s.SlotCommand[39].Set(0x7777); }, kImageMacros},
      {"alarm-hold flag not a flag", [](Image& s) { s.AlarmHoldFlags[29] = 0xFF; }, kImageMacros},
      {"built-in slot changed", [](Image& s) { s.SlotCommand[1].Set(14); }, kImageFunctionKeys},
      {"template changed", [](Image& s) { s.MacroType.Set(0); }, kImageFunctionKeys},
      {"menu colour word with a high byte", [](Image& s) { s.FKeyColor.bytes[1] = 1; }, kImageColors},
      {"menu colour blue on blue", [](Image& s) { s.FKeyColor.Set(0x11); }, kImageColors},
      {"changed-item colour black on black", [](Image& s) { s.ChangedItemColor = 0x00; }, kImageColors},
      {"header colour grey on grey, blinking", [](Image& s) { s.HeaderBoxColor.Set(0xF7); }, kImageColors},
      {"banner pause beyond the shipped one", [](Image& s) { s.BannerPause.Set(kShippedBannerPause + 1); },
       kImageBannerPause},
      {"reminder status 3", [](Image& s) { s.ReminderData.ReminderStatus[2] = 3; }, kImageReminders},
      {"reminder date in month 13",
       [](Image& s) {
         // Year and day are valid, so the month alone must condemn the date.
         s.ReminderData.ReminderDate[16].Year.Set(1999);
         s.ReminderData.ReminderDate[16].Month = 13;
         s.ReminderData.ReminderDate[16].Day = 1;
       },
       kImageReminders},
      {"reminder recurrence of two kinds", [](Image& s) { s.ReminderData.RecurBits[1] = 0x48; },
       kImageReminders},
      {"reminder day of week 7", [](Image& s) { s.ReminderData.RecurBits[2] = 0x27; }, kImageReminders},
      {"reminder time 25 o'clock", [](Image& s) { s.ReminderData.TimeRecord[0].AlarmTime.Set(0x1900); },
       kImageReminders},
      {"reminder time text", [](Image& s) { s.ReminderData.TimeRecord[4].Digits[2] = '7'; }, kImageReminders},
      {"reminder message count beyond 40", [](Image& s) { s.ReminderData.MessageRecord[7].Count.Set(41); },
       kImageReminders},
      {"reminder recurrence choice 7", [](Image& s) { s.ReminderData.RecurKind[9] = 7; }, kImageReminders},
      {"hotkey not a letter", [](Image& s) { s.Hotkey.Set(0x0200); }, kImageHotkey},
      {"hotkey with a character", [](Image& s) { s.Hotkey.Set(0x2561); }, kImageHotkey},
      {"hotkey mode 2", [](Image& s) { s.HotkeyMode = 2; }, kImageHotkey},
      {"notice form 2", [](Image& s) { s.SaveNoticeForm = 2; }, kImageSaveNotice},
      {"notice switch 5", [](Image& s) { s.SaveNoticeSwitch = 5; }, kImageSaveNotice},
      {"program path without its NUL", [](Image& s) { std::memset(s.ProgramPath, 'A', kProgramPathBytes); },
       kImageProgramPath},
      {"program path length beyond its field", [](Image& s) { s.ProgramPathLength.Set(61); },
       kImageProgramPath},
      {"error text length", [](Image& s) { s.WriteErrorLength.Set(60000); }, kImageTexts},
      {"path prompt text", [](Image& s) { s.PathPromptLine[60] = 'x'; }, kImageTexts},
      {"plane distance", [](Image& s) { s.MenuImage.PlaneDistance.Set(0); }, kImageTexts},
      {"two groups at once",
       [](Image& s) {
         // The two damages lie in unrelated fields, and the result must carry both group bits.
         s.HotkeyMode = 9;
         s.HistoryBuffer.Guard = 1;
       },
       kImageHotkey | kImageHistory},
  };
}

// A stored image with something in every group, to see what survives a repair.
SettingsImage UserImage() {
  // Starts from the shipped image, so fields not set here keep values that pass the check. What is
  // set must agree with itself, because the damage tests first require this image to pass
  // unrepaired.
  SettingsImage s = ShippedImage();
  std::memcpy(s.MacroBuffer[0], "cls\r$", 5);
  s.SlotCommand[kBuiltInSlots].Set(static_cast<uint16_t>(CommandId::MacroTypeAndRun));
  std::memcpy(s.MacroBuffer[5], "dir$", 4);
  s.SlotCommand[kBuiltInSlots + 5].Set(static_cast<uint16_t>(CommandId::MacroType));
  // The menu shows the macro's text in its own field, so the text is put there too; a later test
  // checks that a repair of the slot blanks it.
  std::memcpy(s.MenuImage.Chars + MacroFieldCell(5), "dir", 3);
  s.CommandScreenColor = 0x1E;
  s.ShiftAltColor.Set(0x3B);
  // Start byte, length, four letters, write marker. The marker lands at index 6, and
  // HistoryWritePos below must name that same index.
  const uint8_t entry[] = {kHistoryEntryStart, 4, 'd', 'a', 't', 'e', kHistoryWriteMarker};
  std::memcpy(s.HistoryBuffer.Ring, entry, sizeof entry);
  s.HistoryState.HistoryWritePos.Set(6);
  s.HistoryState.HistoryNotEmpty = 1;
  ReminderBlock& r = s.ReminderData;
  // Dates are indexed by the reminder's number and time records by one less, so reminder 3 uses
  // ReminderDate[3] and TimeRecord[2].
  for (int n : {3, 4, 16}) {
    r.ReminderDate[n].Year.Set(2026);
    r.ReminderDate[n].Month = 12;
    r.ReminderDate[n].Day = 24;
    std::memcpy(r.TimeRecord[n - 1].Digits, " 930", 4);
    // The high byte is the hour and the low byte the minute: 0x09 is 9 and 0x1E is 30, matching
    // the digits " 930".
    r.TimeRecord[n - 1].AlarmTime.Set(0x091E);
  }
  s.Hotkey.Set(0x2400);
  s.SaveNoticeForm = kNoticeTerse;
  return s;
}

TEST(SettingsImageDamage, EachDamagedGroupAloneIsReplaced) {
  const SettingsImage user = UserImage();
  {
    SettingsImage sound = user;
    // Shows that the undamaged image passes, so any group reported below comes from the damage.
    ASSERT_EQ(RepairImage(sound), 0);
  }
  for (const Damage& d : DamageCases()) {
    // Each case damages a new copy, so no damage carries over to the next.
    SettingsImage damaged = user;
    d.damage(damaged);
    LoadedImage loaded = CheckImage(Bytes(damaged));
    EXPECT_EQ(loaded.outcome, ImageOutcome::kRepaired) << d.name;
    EXPECT_EQ(loaded.replaced, d.replaced) << d.name;
    const SettingsImage& got = loaded.image;
    // What the damage did not touch is kept.
    if (!(d.replaced & kImageColors)) {
      EXPECT_EQ(got.ShiftAltColor.Get(), 0x3B) << d.name;
    }
    // Checked without a guard: the colour cases damage menu colours, and the command-screen colour
    // must survive even their repair.
    EXPECT_EQ(got.CommandScreenColor, 0x1E) << d.name;
    if (!(d.replaced & kImageHistory)) {
      EXPECT_EQ(got.HistoryState.HistoryWritePos.Get(), 6) << d.name;
    }
    if (!(d.replaced & kImageHotkey)) {
      EXPECT_EQ(got.Hotkey.Get(), 0x2400) << d.name;
    }
    if (!(d.replaced & kImageSaveNotice)) {
      EXPECT_EQ(got.SaveNoticeForm, kNoticeTerse) << d.name;
    }
    // Holds for the macro cases as well, because a damaged slot is reset by itself and slot 0
    // stays.
    EXPECT_EQ(std::memcmp(got.MacroBuffer[0], "cls\r$", 5), 0) << d.name;
    // TimeRecord[2] belongs to reminder 3, which no case touches. It must be kept even when
    // another reminder is reset.
    EXPECT_EQ(got.ReminderData.TimeRecord[2].AlarmTime.Get(), 0x091E) << d.name;
    // What replaced the damage passes the check.
    SettingsImage again = got;
    EXPECT_EQ(RepairImage(again), 0) << d.name;
    EXPECT_FALSE(LoadNotice(loaded).empty()) << d.name;
  }
}

TEST(SettingsImageDamage, ReplacedGroupsTakeTheirShippedValues) {
  const SettingsImage& shipped = ShippedImage();
  SettingsImage s = UserImage();
  s.HistoryState.HistoryWritePos.Set(700);
  // Fills the whole slot, so no dollar sign is left in it to end the text.
  std::memset(s.MacroBuffer[5], 'a', kMacroSlotBytes);
  s.ReminderData.MessageRecord[3].Count.Set(100);  // reminder 4
  ASSERT_EQ(RepairImage(s), kImageHistory | kImageMacros | kImageReminders);
  // These 645 bytes are the guard, the 640 ring bytes, the end marker, the sentinel and the
  // two-byte size: 1 + 640 + 1 + 1 + 2.
  EXPECT_EQ(Raw(s, 2549, 645), Raw(shipped, 2549, 645));
  EXPECT_EQ(Raw(s, 7196, 22), Raw(shipped, 7196, 22));
  // Macro slot 5 is empty again, and so is its field in the menu; slot 0 is kept.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.MacroBuffer[5]), kMacroSlotBytes),
            std::string(80, '$'));
  EXPECT_EQ(s.SlotCommand[kBuiltInSlots + 5].Get(), static_cast<uint16_t>(CommandId::NoCommand));
  // The field of macro slot 5, where UserImage put "dir".
  EXPECT_EQ(MenuRow(s.MenuImage, 10).substr(50, 29), std::string(29, ' '));
  EXPECT_EQ(s.SlotCommand[kBuiltInSlots].Get(), static_cast<uint16_t>(CommandId::MacroTypeAndRun));
  // Reminder 4 is a shipped one again; reminder 3 keeps its date.
  EXPECT_EQ(s.ReminderData.ReminderDate[4].Year.Get(), 0);
  // The shipped count is 40, the same as the greatest one allowed; the 100 set above is gone.
  EXPECT_EQ(s.ReminderData.MessageRecord[3].Count.Get(), 40);
  EXPECT_EQ(s.ReminderData.ReminderDate[3].Year.Get(), 2026);
}

TEST(SettingsImageDamage, ColoursReplacedRenewTheMenuAttributes) {
  SettingsImage s = UserImage();
  // A wrong value in this byte is enough to have the colour group replaced.
  s.Zero = 0x55;
  // The attribute plane is spoilt as well, so the cells checked below can be right only if the
  // repair paints them again.
  std::memset(s.MenuImage.Attrs, 0x77, kMenuCells);
  ASSERT_EQ(RepairImage(s), kImageColors);
  EXPECT_EQ(s.ShiftAltColor.Get(), kShippedShiftAltColor);
  EXPECT_EQ(s.MenuImage.Attrs[23 * kMenuCols + 37], kShippedChangedItemColor);
  EXPECT_EQ(s.MenuImage.Attrs[2 * kMenuCols + 52], 0x1E);  // "Color" status: command screen's
}

// A command-screen colour that hides its text comes back as shipped with its copies; the
// help box's copy alone takes the command-screen colour again.
TEST(SettingsImageDamage, InvisibleScreenColoursAreRepaired) {
  const SettingsImage& shipped = ShippedImage();
  struct Case {
    uint8_t screen, help;
    uint8_t screen_after, help_after;
  };
  // The low four bits are the text colour and the next three the background, so 0x00, 0x11 and
  // 0x77 hide the text. In the second case the help colour 0x1E is visible and stays although the
  // screen colour is reset.
  const Case cases[] = {
      {.screen = 0x00, .help = 0x00, .screen_after = kShippedCommandScreenColor, .help_after = kShippedCommandScreenColor},
      {.screen = 0x77, .help = 0x1E, .screen_after = kShippedCommandScreenColor, .help_after = 0x1E},
      {.screen = 0x1E, .help = 0x11, .screen_after = 0x1E, .help_after = 0x1E},
  };
  for (const Case& c : cases) {
    SettingsImage s = UserImage();
    s.CommandScreenColor = c.screen;
    s.HelpScreenColor = c.help;
    LoadedImage loaded = CheckImage(Bytes(s));
    EXPECT_EQ(loaded.replaced, kImageColors) << int{c.screen};
    EXPECT_EQ(loaded.image.CommandScreenColor, c.screen_after) << int{c.screen};
    EXPECT_EQ(loaded.image.HelpScreenColor, c.help_after) << int{c.screen};
    EXPECT_EQ(loaded.image.ShiftAltColor.Get(), 0x3B) << int{c.screen};  // the menu's stay
    // The copies, the colour digits and the status cell are compared with the shipped ones just
    // where the screen colour itself was reset; the third case keeps 0x1E.
    if (c.screen_after == kShippedCommandScreenColor) {
      EXPECT_EQ(loaded.image.ColorCopy, shipped.ColorCopy);
      EXPECT_EQ(std::memcmp(loaded.image.ColorDigits, shipped.ColorDigits, 2), 0);
      EXPECT_EQ(loaded.image.MenuImage.Attrs[2 * kMenuCols + 52], kShippedCommandScreenColor);
    }
    EXPECT_NE(LoadNotice(loaded).find("colors"), std::string::npos);
  }
}

TEST(SettingsImageDamage, AnyValueOfFreeFieldsIsKept) {
  SettingsImage s = UserImage();
  // Text colour 15 on background 7 with the blink bit set: the two differ, so the text can be seen
  // and the value is accepted.
  s.ChangedItemColor = 0xFF;
  // The high byte stays 0, as a menu colour word with anything else there is replaced.
  s.MenuBorderColor.Set(0x00FF);
  s.CommandScreenColor = 0x08;  // dark grey on black: dim, but there
  s.SaveFlags = 0xFF;
  s.LastSaveFlags = 0x00;
  s.RunCounter.Set(0xFFFF);
  // Zero is allowed here; the damage table rejects a pause one above the shipped value.
  s.BannerPause.Set(0);
  s.CurrentSlot.Set(0xBEEF);
  std::memset(s.ChimeDone, 0x5A, sizeof s.ChimeDone);
  std::memset(s.ReminderData.AlarmList, 0x99, sizeof s.ReminderData.AlarmList);
  s.ReminderData.ReminderStatus[0] = 0xFF;                                       // the editor's working cell
  std::memset(s.PathRequestBlock + kPathExampleOffset, 'Q', kPathExampleBytes);  // a typed path
  std::memset(s.LastCommand, 0xE0, sizeof s.LastCommand);
  std::memset(s.MenuImage.Chars, 0xB1, kMenuCells);
  // Taken before the call, because RepairImage changes its argument.
  const std::string before = AsString(s);
  EXPECT_EQ(RepairImage(s), 0);
  EXPECT_EQ(AsString(s), before);
}

TEST(SettingsImageDamage, RebuiltBytesArePutBackWithoutComplaint) {
  SettingsImage s = UserImage();
  s.HistoryBuffer.EndMarker = 0;
  s.HistoryBuffer.Sentinel = 0;
  // The stored size is not trusted for the check: the write position 6 would lie outside a ring of
  // 3 bytes, yet the history is kept.
  s.HistoryBuffer.Size.Set(3);
  LoadedImage loaded = CheckImage(Bytes(s));
  // These three fields have fixed values, so they are restored without being reported, and the
  // image still counts as stored.
  EXPECT_EQ(loaded.outcome, ImageOutcome::kStored);
  EXPECT_EQ(loaded.image.HistoryBuffer.EndMarker, kHistoryEndMarker);
  EXPECT_EQ(loaded.image.HistoryBuffer.Sentinel, kHistorySentinel);
  EXPECT_EQ(loaded.image.HistoryBuffer.Size.Get(), kHistoryRingBytes);
}

// Random bytes behind a marker: every repair gives an image that passes unchanged.
TEST(SettingsImageDamage, RepairOfRandomBytesIsFinal) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    SettingsImage s;
    for (uint8_t& b : Bytes(s)) b = static_cast<uint8_t>(random());
    // Must follow the random fill, which would otherwise overwrite it. Without the marker the
    // image would not be recognised and no repair of the random bytes would be tested.
    std::memcpy(s.Marker, kImageMarker, sizeof s.Marker);
    LoadedImage loaded = CheckImage(Bytes(s));
    SettingsImage again = loaded.image;
    ASSERT_EQ(RepairImage(again), 0) << round;
    // At most 79 characters, so the notice fits within one 80-column row whatever mix of groups
    // was replaced.
    ASSERT_LE(LoadNotice(loaded).size(), 79u);
  }
}

TEST(SettingsImageNotice, NamesTheReplacedGroupsOnOneLine) {
  LoadedImage loaded;
  loaded.outcome = ImageOutcome::kRepaired;
  loaded.replaced = kImageMacros | kImageReminders;
  EXPECT_EQ(LoadNotice(loaded), " Damaged settings reset to the shipped ones: macros, reminders.");
  // Counting through the bit set covers combinations of groups as well as single ones. The loop
  // relies on kImageAll being below the greatest value of ImageGroups; otherwise the condition
  // would hold for every g.
  for (ImageGroups g = 1; g <= kImageAll; ++g) {
    loaded.replaced = g;
    std::string line = LoadNotice(loaded);
    EXPECT_LE(line.size(), 79u) << g;
    EXPECT_FALSE(line.empty()) << g;
  }
  // The loop leaves replaced at kImageAll, yet the expected line names no groups: the outcome
  // decides which text is used.
  loaded.outcome = ImageOutcome::kNotFound;
  EXPECT_EQ(LoadNotice(loaded), " No settings found in the program file - the shipped settings are in use.");
}

}  // namespace
}  // namespace qel
