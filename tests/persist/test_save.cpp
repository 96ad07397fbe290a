// SAVE on a scripted qelshell: what the program file holds afterwards, the notice and its
// keys, the failures with injected faults, the path request.
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "keys/menu.h"
#include "persist/image_loader.h"
#include "persist/shipped_image.h"
#include "platform/key_input.h"
#include "tests/keys/keys_fixture.h"
#include "tests/testkit/small_file_system.h"

namespace qel::keystest {
namespace {

using testkit::AttrAt;
using shelltest::ShellOptions;

constexpr uint16_t kF6 = 0x4000, kAltX = 0x2D00;
constexpr std::string_view kSavedTo = "        Factors have been saved to ";

SettingsImage ImageInFile(ShellRun& s, const std::string& name = "QELSHELL") {
  std::string bytes = s.dir().Read(name);
  LoadedImage loaded = CheckImage(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(loaded.outcome, ImageOutcome::kStored);
  return loaded.image;
}

std::string SaveStateShown(ShellRun& s) {
  return MenuChars(s.data().Image.MenuImage, kStatusRow, kSaveStateColumn, kSaveStateWidth);
}

// The row that starts with `text`, or -1.
int RowStarting(ShellRun& s, std::string_view text) {
  for (int row = 0; row < kScreenRows; ++row) {
    if (ScreenChars(s, row, 0, static_cast<int>(text.size())) == text) return row;
  }
  return -1;
}

// The BIOS cursor of page 0, from the data area.
ScreenPos Cursor(ShellRun& s) { return ScreenPos(s.m().memory().Read8(0x40, 0x51), s.m().memory().Read8(0x40, 0x50)); }

std::string ProgramDosPath(ShellRun& s) { return s.data().Save.ProgramFile.data(); }

void DefineMacro(ShellRun& s) {
  s.Keys({kF10, kShiftF1});
  s.Type("echo saved");
  s.Keys({kEnter});
  s.PastMenu();
}

TEST(Save, F6WritesTheImageAndShowsTheFullNoticeWithThePathAndTheChoiceBox) {
  ShellRun s;
  s.ToPrompt();
  DefineMacro(s);
  EXPECT_EQ(SaveStateShown(s), std::string(kSaveStateNotSaved));
  std::string before = s.dir().Read("QELSHELL");
  s.Keys({kF6});
  EXPECT_EQ(s.Row(1), "          The changed factors have been saved.   If this program was run");
  EXPECT_EQ(s.Row(4), "      ing down.");
  EXPECT_EQ(s.Row(14), "           Any other key will return to the program command line.");
  int row = RowStarting(s, kSavedTo);
  ASSERT_EQ(row, 16);
  EXPECT_EQ(s.Row(row), std::string(kSavedTo) + ProgramDosPath(s));
  EXPECT_EQ(ScreenChars(s, 17, 0, 10), "        \xDA\xC4");
  EXPECT_EQ(ScreenChars(s, 17, 39, 1), "\xC2");
  EXPECT_EQ(ScreenChars(s, 18, 8, 32), "\xB3 (C)ancel message in future   \xB3");
  EXPECT_EQ(ScreenChars(s, 20, 8, 63), "\xB3 (S)ave to another drive      \xB3    (any other) = do nothing  \xB3");
  EXPECT_EQ(ScreenChars(s, 21, 8, 63).substr(0, 1) + ScreenChars(s, 21, 70, 1), "\xC0\xD9");
  EXPECT_EQ(ScreenChars(s, 22, 0, 26), "           (S/T/C/?) >>>\x1A ");
  EXPECT_EQ(AttrAt(s.m(), 22, 11), 0x0E);
  EXPECT_EQ(Cursor(s), ScreenPos(22, 26));
  EXPECT_EQ(s.Row(23), "           on the host: " + s.program());  // the file as the user knows it

  // The file: the same program with the new image at its end, which the next start takes.
  std::string after = s.dir().Read("QELSHELL");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(after.substr(0, after.size() - kSettingsImageSize) == before.substr(0, before.size() - kSettingsImageSize));
  SettingsImage stored = ImageInFile(s);
  EXPECT_EQ(std::memcmp(stored.MacroBuffer[0], "echo saved\r$", 12), 0);
  EXPECT_EQ(stored.SaveFlags & kFileOpenedBit, kFileOpenedBit);
  // Memory: everything saved, the macro field in its block's colour.
  EXPECT_EQ(SaveStateShown(s), std::string(kSaveStateSaved));
  EXPECT_FALSE(s.data().Save.UnsavedChanges);
  EXPECT_EQ(s.data().Image.MenuImage.Attrs[MacroFieldCell(0)], kShippedShiftAltColor);

  s.Type("x");  // any other key: back to the command line
  EXPECT_EQ(RowStarting(s, kSavedTo), -1);
  EXPECT_TRUE(s.m().video().DisplayEnabled());
  EXPECT_EQ(s.Line(), "");
}

TEST(Save, NothingChangedStillWritesAndTheFileKeepsItsMode) {
  ShellRun s;
  s.ToPrompt();
  chmod(s.program().c_str(), 0751);
  s.data().Image.RunCounter.Set(77);  // a mark to find in the file
  s.Keys({kF6});
  EXPECT_EQ(RowStarting(s, kSavedTo), 16);
  EXPECT_EQ(ImageInFile(s).RunCounter.Get(), 77);
  struct stat st;
  ASSERT_EQ(stat(s.program().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  EXPECT_TRUE(std::filesystem::is_empty(s.dir().path()) == false);
  for (auto& e : std::filesystem::directory_iterator(s.dir().path())) EXPECT_EQ(e.path().filename(), "QELSHELL");
}

TEST(Save, TSwitchesTheFormAtOnceAndTheChoiceIsSavedNextTime) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF6});
  s.Type("t");
  EXPECT_EQ(RowStarting(s, kSavedTo), 1);  // the terse form: only its last line
  EXPECT_EQ(s.data().Image.SaveNoticeForm, kNoticeTerse);
  s.Type("T");
  EXPECT_EQ(RowStarting(s, kSavedTo), 16);
  s.Type("t");
  s.Type(" ");
  EXPECT_EQ(ImageInFile(s).SaveNoticeForm, kNoticeFull);  // as it stood when written
  s.Keys({kF6});
  EXPECT_EQ(RowStarting(s, kSavedTo), 1);
  s.Type(" ");
  EXPECT_EQ(ImageInFile(s).SaveNoticeForm, kNoticeTerse);
}

TEST(Save, CSavesAgainWithTheNoticeOffAndAltXTurnsItBackOn) {
  ShellRun s;
  s.ToPrompt();
  s.Keys({kF6});
  s.Type("c");
  EXPECT_EQ(RowStarting(s, kSavedTo), -1);
  EXPECT_EQ(s.Row(1), s.PromptText());
  EXPECT_EQ(ImageInFile(s).SaveNoticeSwitch, 0);
  s.Keys({kF6});  // no notice now
  EXPECT_EQ(RowStarting(s, kSavedTo), -1);
  EXPECT_TRUE(s.m().video().DisplayEnabled());
  s.Keys({kAltX});
  EXPECT_EQ(s.data().Image.SaveNoticeSwitch, 1);
  s.Keys({kF6});
  EXPECT_EQ(RowStarting(s, kSavedTo), 16);
}

struct FaultCase {
  const char* name;
  void (*plan)(FaultPlan&);
  const char* message;
  bool file_unchanged;  // a failure after the write may leave the new image, whole
  void (*host_plan)(testkit::HostFaultPlan&) = nullptr;  // beneath DOS, on the host's files
};
const FaultCase kFaultCases[] = {
    // The check before the write reads the end of the file with two moves and one read.
    {"first move", [](FaultPlan& f) { f.seek_error = 25, f.seeks_before_seek_error = 2; }, "Move Pointer Error.", true},
    {"second move", [](FaultPlan& f) { f.seek_error = 25, f.seeks_before_seek_error = 3; }, "Move Pointer Error.", false},
    {"write", [](FaultPlan& f) { f.write_error = 29; }, "Write to File Error.", true},
    {"read back", [](FaultPlan& f) { f.read_error = 30, f.reads_before_read_error = 1; }, "Write to File Error.", true},
    // The read-back succeeds but gives other bytes than were written: no successful save.
    {"read back differs", [](FaultPlan& f) { f.read_differs = true, f.reads_before_read_differs = 1; },
     "Write to File Error.", true},
    // The last close fails (a full disk at the last write-back): the new image may stand,
    // but the save is not counted as done.
    {"close", [](FaultPlan& f) { f.close_error = 29; }, "Close File Error.", false},
    // Every DOS call works, but the host cannot keep the copy at the last write-back: the
    // close that would replace the file fails, and the file stays as it was.
    {"host sync at the close", [](FaultPlan&) {}, "Close File Error.", true,
     [](testkit::HostFaultPlan& f) { f.sync_error = EIO; }},
};

TEST(Save, FailuresLeaveTheFileAsItWasAndEverythingCountingAsChanged) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    ShellRun s;
    s.ToPrompt();
    DefineMacro(s);
    s.Type("dir");
    std::string before = s.dir().Read("QELSHELL");
    uint8_t flags = s.data().Image.SaveFlags;
    c.plan(s.host().Faults());
    if (c.host_plan) c.host_plan(s.host().Files().Faults());
    s.Keys({kF6});
    s.host().Faults() = FaultPlan{};
    s.host().Files().Faults() = testkit::HostFaultPlan{};
    EXPECT_EQ(RowStarting(s, kSavedTo), -1);
    EXPECT_NE(s.Row(1).find(c.message), std::string::npos) << s.Row(1);
    EXPECT_TRUE(s.m().video().DisplayEnabled());
    std::string after = s.dir().Read("QELSHELL");
    EXPECT_TRUE(after == before || (!c.file_unchanged && after.size() == before.size() &&
                                    CheckImage(std::span(reinterpret_cast<const uint8_t*>(after.data()), after.size()))
                                            .outcome == ImageOutcome::kStored));
    EXPECT_EQ(s.data().Image.SaveFlags, flags & ~kFileOpenedBit);
    EXPECT_EQ(s.data().Image.LastSaveFlags, 0);
    EXPECT_TRUE(s.data().Save.UnsavedChanges);
    EXPECT_EQ(SaveStateShown(s), std::string(kSaveStateNotSaved));
    EXPECT_EQ(s.data().Image.MenuImage.Attrs[MacroFieldCell(0)], kChangedRed);
    // The next save works and makes everything saved.
    s.Keys({kF6});
    s.Type(" ");
    EXPECT_EQ(SaveStateShown(s), std::string(kSaveStateSaved));
  }
}

// The path request after the program file went away: a wrong file is refused and left as
// it is, the right path saves.
TEST(Save, MovedProgramFileLeadsToThePathRequestWhichRefusesOtherFiles) {
  ShellRun s;
  s.ToPrompt();
  std::filesystem::create_directory(s.dir().File("NEW"));
  std::filesystem::rename(s.program(), s.dir().File("NEW/QELSHELL"));
  s.dir().Write("OTHER.TXT", std::string(10000, 'o'));
  std::string dir = ProgramDosPath(s).substr(0, ProgramDosPath(s).rfind('\\'));
  s.Keys({kF6});
  int row = RowStarting(s, "        Unable to open file.");
  ASSERT_GE(row, 0);
  EXPECT_EQ(ScreenChars(s, row + 2, 0, 18), " i.e. C:\\PELTIMAR\\");
  EXPECT_EQ(ScreenChars(s, row + 6, 0, 17), "      \xC8\xCD\xCD\x1A\xCD\xCD\x1A\xCD\xCD\x1A ");
  s.Type(dir + "\\other.txq");
  s.Keys({kBackspace});
  s.Type("t");
  EXPECT_EQ(ScreenChars(s, row + 6, 17, static_cast<int>(dir.size()) + 10), dir + "\\OTHER.TXT");
  s.Keys({kEnter});
  EXPECT_GE(RowStarting(s, "        That file holds no QEL settings at its end"), 0);
  EXPECT_EQ(s.dir().Read("OTHER.TXT"), std::string(10000, 'o'));
  // The example line now shows the typed path behind the example directory.
  row = RowStarting(s, " i.e. C:\\PELTIMAR\\");
  ASSERT_GE(row, 0);
  EXPECT_EQ(ScreenChars(s, row, 18, 9), dir.substr(3, 9));
  s.Type(dir + "\\NEW\\QELSHELL");
  s.Keys({kEnter});
  EXPECT_EQ(RowStarting(s, kSavedTo), 16);
  EXPECT_EQ(ProgramDosPath(s), dir + "\\NEW\\QELSHELL");
  EXPECT_EQ(ImageInFile(s, "NEW/QELSHELL").SaveFlags & kFileOpenedBit, kFileOpenedBit);
}

TEST(Save, ReadOnlyProgramFileLeadsToThePathRequestAndItsInputStopsAt59Characters) {
  ShellRun s;
  s.ToPrompt();
  chmod(s.program().c_str(), 0444);
  std::string before = s.dir().Read("QELSHELL");
  s.Keys({kF6});
  ASSERT_GE(RowStarting(s, "        Unable to open file."), 0);
  EXPECT_EQ(s.data().Image.SaveFlags & kFileOpenedBit, 0);
  s.Type(std::string(70, 'a'));
  s.Keys({kEnter});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.ProgramPath)), std::string(59, 'A'));
  EXPECT_EQ(s.data().Image.ProgramPath[59], 0);
  EXPECT_EQ(s.dir().Read("QELSHELL"), before);
  chmod(s.program().c_str(), 0644);
}

// S in the notice: the line the host shell runs copies the saved program file to the drive
// picked; an unmapped drive is refused; the paths are quoted.
TEST(Save, SCopiesTheSavedProgramFileToAMappedDrive) {
  testkit::TempDir target;
  std::string root = target.File("a'b");
  std::filesystem::create_directory(root);
  ShellOptions o = shelltest::Shipped();
  o.drives = {{'D', root}};
  o.real_children = true;  // the copy is the real `cp` of the line the save runs, its quoting and all
  ShellRun s(o);
  s.ToPrompt();
  DefineMacro(s);
  s.Keys({kF6});
  s.Type("s");
  EXPECT_EQ(ScreenChars(s, 22, 11, 19), "   Save - >>>\x1A cp /");
  s.Type("e");
  EXPECT_EQ(s.Row(23).substr(11), "Drive E: is not mapped to a host directory (QEL_DRIVES).");
  s.Type("d");
  EXPECT_EQ(s.Row(23), "");
  s.Type("x");
  s.Keys({kBackspace, kBackspace});  // the "X", then the drive itself: choose again
  s.Type("dbackup.qel");
  EXPECT_NE(s.Row(22).find("D:\\BACKUP.QEL"), std::string::npos);
  s.Keys({kEnter});
  s.Settle();
  EXPECT_EQ(RowStarting(s, kSavedTo), -1);
  EXPECT_TRUE(s.m().video().DisplayEnabled());
  std::string copy = testkit::TempDir::ReadPath(root + "/BACKUP.QEL");
  ASSERT_EQ(copy.size(), s.dir().Read("QELSHELL").size());
  EXPECT_TRUE(copy == s.dir().Read("QELSHELL"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data().Image.LastCommand), 9), "cp /tmp/q");
}

// A save asked for while a program ran (from the pop-up) is made when the program has ended.
TEST(Save, ADeferredSaveRunsWhenTheCommandHasEnded) {
  ShellRun s;
  s.ToPrompt();
  DefineMacro(s);
  s.data().Exec.SaveAfterCommand = true;
  s.RunLine("echo ran");
  EXPECT_GE(RowStarting(s, kSavedTo), 0);
  EXPECT_FALSE(s.data().Exec.SaveAfterCommand);
  s.Type(" ");
  EXPECT_EQ(std::memcmp(ImageInFile(s).MacroBuffer[0], "echo saved", 10), 0);
}

// Ctrl-Break at the path request, then Return: the save is given up for a fresh prompt, also
// when the exit's question started it.
TEST(Save, CtrlBreakThenReturnAtThePathRequestGivesUpTheSave) {
  for (bool from_exit : {false, true}) {
    SCOPED_TRACE(from_exit ? "exit" : "F6");
    ShellRun s;
    s.ToPrompt();
    DefineMacro(s);
    chmod(s.program().c_str(), 0555);
    std::string before = s.dir().Read("QELSHELL");
    if (from_exit) {
      s.Keys({kF2});
      s.Type("y");
    } else {
      s.Keys({kF6});
    }
    ASSERT_GE(RowStarting(s, "        Unable to open file."), 0);
    s.Type("x");
    s.host().FeedInput(KeyInput{.kind = KeyInput::Kind::kStroke, .scan = 0x46, .mods = kModCtrl});
    s.run().Advance(100'000'000);
    s.Keys({kEnter});
    EXPECT_EQ(RowStarting(s, "        Unable to open file."), -1);
    EXPECT_FALSE(s.run().Finished());
    EXPECT_FALSE(s.data().Console.ScreenSaveInhibit);
    EXPECT_TRUE(s.dir().Read("QELSHELL") == before);
    EXPECT_TRUE(s.data().Save.UnsavedChanges);
    s.Type("ab");
    EXPECT_EQ(s.Line(), "ab");
    s.Keys({kBackspace, kBackspace, kF2});  // the macro still counts as unsaved
    EXPECT_EQ(s.Row(0).substr(0, 14), " Save changes ");
    s.Keys({kEsc});
    chmod(s.program().c_str(), 0755);
  }
}

// Start-up repaired the image of the program's own file (its plane word, or its marker):
// F6 writes that file all the same, and its end holds a sound image afterwards.
TEST(Save, TheProgramFileWhoseImageStartUpRepairedIsSaved) {
  struct Damage {
    const char* name;
    void (*apply)(SettingsImage&);
  };
  const Damage damages[] = {
      {"plane word", [](SettingsImage& i) { i.MenuImage.PlaneDistance.Set(1234); }},
      {"marker", [](SettingsImage& i) { i.Marker[0] = 'X'; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ShellOptions o = shelltest::Shipped();
    damage.apply(o.image);
    ShellRun s(o);
    s.ToPrompt();
    DefineMacro(s);
    s.Keys({kF6});
    EXPECT_EQ(RowStarting(s, "        That file holds no QEL settings at its end"), -1);
    EXPECT_GE(RowStarting(s, kSavedTo), 0);
    s.Keys({shelltest::kSpace});
    SettingsImage saved = ImageInFile(s);
    EXPECT_EQ(saved.MenuImage.PlaneDistance.Get(), kMenuCells);
    EXPECT_EQ(std::memcmp(saved.MacroBuffer[0], "echo saved", 10), 0);
    EXPECT_FALSE(s.data().Save.UnsavedChanges);
  }
}

// Another file with the same damage is still refused: only the running program's own file
// (its device and inode) is taken.
TEST(Save, ADamagedImageInAnotherFileIsStillRefused) {
  ShellOptions o = shelltest::Shipped();
  o.image.MenuImage.PlaneDistance.Set(1234);
  ShellRun s(o);
  s.ToPrompt();
  std::string damaged = s.dir().Read("QELSHELL");
  s.dir().Write("OTHER", damaged);
  chmod(s.program().c_str(), 0555);
  s.Keys({kF6});
  ASSERT_GE(RowStarting(s, "        Unable to open file."), 0);
  s.Type("other");
  s.Keys({kEnter});
  EXPECT_GE(RowStarting(s, "        That file holds no QEL settings at its end"), 0);
  EXPECT_TRUE(s.dir().Read("OTHER") == damaged);
  s.Keys({kEsc});
  chmod(s.program().c_str(), 0755);
}

// The program file on a file system without room for a copy of it: the running program's
// file is never rewritten in place, so the save says why it cannot go on (the cause, then the
// write's message) and asks for a path; the file stays as it was. Another file there, named at
// the request, is rewritten in place, its bytes read back.
TEST(Save, NoRoomForACopySaysSoAndAnotherFileIsRewrittenInPlace) {
  testkit::TempDir mount_dir;
  testkit::SmallFileSystem small(mount_dir.File("small"), 256 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.SkipReason();
  ShellOptions o = shelltest::Shipped();
  o.program_directory = small.path();
  o.drives = {{'D', small.path()}};
  ShellRun s(o);
  s.ToPrompt();
  DefineMacro(s);
  const std::string before = testkit::TempDir::ReadPath(s.program());
  {
    std::FILE* f = std::fopen((small.path() + "/OTHER").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);
  }
  small.Fill();
  s.Keys({kF6});
  const int cause = RowStarting(s, "        No room for a copy of the program file beside it.");
  ASSERT_GE(cause, 0);
  EXPECT_NE(ScreenChars(s, cause + 1, 0, 80).find("Write to File Error"), std::string::npos);
  EXPECT_GE(RowStarting(s, "        Unable to open file."), cause + 1);
  EXPECT_TRUE(testkit::TempDir::ReadPath(s.program()) == before);
  EXPECT_TRUE(s.data().Save.UnsavedChanges);
  s.Type("d:\\other");
  s.Keys({kEnter});
  EXPECT_GE(RowStarting(s, kSavedTo), 0);
  s.Keys({shelltest::kSpace});
  const std::string other = testkit::TempDir::ReadPath(small.path() + "/OTHER");
  LoadedImage loaded = CheckImage(std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
  EXPECT_EQ(loaded.outcome, ImageOutcome::kStored);
  EXPECT_EQ(std::memcmp(loaded.image.MacroBuffer[0], "echo saved", 10), 0);
  EXPECT_TRUE(testkit::TempDir::ReadPath(s.program()) == before);
}

}  // namespace
}  // namespace qel::keystest
