// A qelshell on the scripted machine: its program file (the shipped settings image at its end)
// in a temporary directory that is also the start directory, the command interpreter /bin/sh
// as the scripted twin plays it: each line does what the test queues for it
// (host().Children().Next, or RunLine's play); without one, a plain `echo words` prints its
// words as any shell would, and every other line prints nothing and ends at once.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "state/settings_image.h"
#include "state/data_block.h"
#include "shell/startup.h"
#include "tests/testkit/scripted_host.h"

namespace qel::shelltest {

inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kSpace = 0x3920;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kHome = 0x4700, kEnd = 0x4F00, kLeft = 0x4B00, kRight = 0x4D00;
inline constexpr uint16_t kIns = 0x5200, kDel = 0x5300, kShiftTab = 0x0F00, kUp = 0x4800;
inline constexpr uint16_t kAltC = 0x2E00, kAltD = 0x2000, kAltH = 0x2300, kAltL = 0x2600, kAltX = 0x2D00;
inline constexpr uint16_t kAltMinus = 0x8200, kF3 = 0x3D00, kF4 = 0x3E00, kF7 = 0x4100, kF9 = 0x4300;
inline constexpr uint16_t kCtrlC = 0x2E03;

struct ShellOptions {
  SettingsImage image;  // what the program file ends with
  bool append_image = true;
  std::vector<std::string> environment = {"COMSPEC=C:\\BIN\\SH", "PATH=/usr/bin:/bin"};
  std::vector<std::string> arguments;
  bool copy_running = false;
  AdapterKind adapter = AdapterKind::kEgaColor;
  bool ansi_driver = true;
  uint8_t dos_major = 3;
  uint16_t resize_error = 0;
  std::vector<DriveMapping> drives;  // beside C:, the host root
  std::string program_file;          // a real program file to run from (a copy of it), else a stand-in
  std::string program_directory;     // where the program file lies (a small file system, say), else the start directory
  // Drive C: rooted here, the start directory, instead of the host root (the program file
  // then lies outside every drive).
  std::string c_drive_root;
  // A minute past the hour: no chime sounds while a test types (a quarter hour would chime).
  int64_t wall_clock_ns = testkit::kDefaultWallNs + 60'000'000'000;
  // COMSPEC names a DOS interpreter (E:\COMMAND, which runs its " /C " tail's words in
  // /bin/sh) instead of a host shell: the line then holds the 80 characters of a DOS tail.
  bool dos_interpreter = false;
  // Real children in pseudo-terminals instead of the twins (for a test of what a real shell
  // does around the shell).
  bool real_children = false;
};
ShellOptions Shipped();
// The line a child was started for: a kept interpreter's line, a POSIX shell's `-c` line
// behind its exit trap, or a DOS interpreter's tail behind its /C.
std::string LineOf(const testkit::ChildRecord& started);
// A child that prints the numbers `first` to `last`, a line each (`seq`), and ends.
testkit::ChildPlay Seq(int first, int last);
// The shipped settings with a DOS interpreter.
ShellOptions WithDosInterpreter(ShellOptions options = Shipped());

class ShellRun {
 public:
  explicit ShellRun(ShellOptions options = Shipped());
  ~ShellRun();
  Machine& m() { return tm_->m(); }
  testkit::ScriptedHost& host() { return tm_->host; }
  testkit::ProgramRun& run() { return *run_; }
  DataBlock& data() { return *data_; }
  const testkit::TempDir& dir() const { return dir_; }
  const std::string& program() const { return program_; }

  // Past the banner (a key for the first start, time for the pause) and the calibration.
  void ToPrompt();
  // Past the menu that start-up shows once, when it stands on the screen.
  void PastMenu();
  void Keys(std::initializer_list<uint16_t> keys);
  void Type(std::string_view text);
  // Runs a line, its child playing `play` (queued behind any queued before; none: the
  // queue's next, or printing nothing), and runs on until the next prompt stands.
  void RunLine(std::string_view text, std::optional<testkit::ChildPlay> play = {});
  // Runs on until no child runs and the shell waits at its prompt.
  void Settle();
  // The line as the editor holds it.
  std::string Line() const;

  std::string Row(int row);  // trailing blanks cut
  std::string PromptText() const;  // the current prompt, e.g. "C:\TMP\X\)"

 private:
  testkit::TempDir dir_;
  std::string program_;
  std::unique_ptr<testkit::TestMachine> tm_;
  std::unique_ptr<DataBlock> data_;
  std::unique_ptr<testkit::ProgramRun> run_;
};

}  // namespace qel::shelltest
