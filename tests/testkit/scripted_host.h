// The scripted back-end: the machine's host for scenario tests. Keys are fed by the test (as
// BIOS key words or as raw terminal bytes), the clock is virtual and moves only as the test
// allows (or by the program's own pacing), tones and desktop notices are recorded, the last
// picture is kept, children and the kept interpreter are scripted twins played on the virtual
// clock (scripted_children.h; real ones in pseudo-terminals for the tests about those), and
// the program runs on its own thread so the test can run it step by step.
// A TestMachine also puts the fault injector of fault_hooks.h in front of DOS, carrying out the
// host's FaultPlan.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host.h"
#include "platform/machine.h"
#include "tests/testkit/fault_plan.h"
#include "tests/testkit/scripted_children.h"
#include "tests/testkit/scripted_files.h"

namespace qel::testkit {

struct ToneEvent {
  uint64_t at_ns;
  uint32_t hz;  // 0: off
};

// How long a test that calls the machine itself may leave a wait for a key unanswered before
// the test kit ends the test saying so (real time).
inline constexpr int kUnansweredKeyWaitMs = 5'000;

// The time a fed key grants the program to react to it.
inline constexpr uint64_t kKeyGraceNs = 5'000'000;

// 2026-12-22 09:00 local time, a Tuesday: the default wall clock of a scripted machine.
inline constexpr int64_t kDefaultWallNs = 1'797'930'000'000'000'000;

class ScriptedHost : public Host {
 public:
  ScriptedHost();
  ~ScriptedHost() override;

  // Test side.
  void FeedKeyWord(uint16_t key_word);        // as a key stroke that gives this word
  void FeedKeys(std::initializer_list<uint16_t> key_words);
  void FeedText(std::string_view text);       // printable characters as key strokes
  void FeedBytes(std::string_view bytes);     // raw terminal input through the key decoder
  void FeedInput(const KeyInput& key);
  void FeedInputs(std::span<const KeyInput> keys);  // arriving together
  void SetWallClock(int64_t local_wall_ns);   // the local date and time the machine sees
  uint64_t Clock();
  std::vector<ToneEvent> Tones();
  void ClearTones();  // forgets the tones recorded so far (a long run that reuses one machine)
  size_t PresentCount();
  std::string PresentedRow(int row);  // the last picture's row, code page 437 (empty: none yet)
  // The last picture's full-window row while a full-screen child had the whole window (empty
  // when it had not), and the picture's size.
  std::string PresentedFullRow(int row);
  CellSize PresentedFullSize();
  // The extras of the last picture's row, a letter a cell up to the last marked one: "."
  // none, "u" underline, "i" italic, "U" both (empty: none on the row); the same of its
  // full-window picture; and of the rows scrolled off since the scrollback's last erase that
  // carried any, oldest first.
  std::string PresentedExtras(int row);
  std::string PresentedFullExtras(int row);
  std::vector<std::string> ScrolledOffExtras();
  void SetWindowSize(CellSize size) {  // the user's window: 80 x 25 unless set
    window_cols_ = size.cols;
    window_rows_ = size.rows;
  }
  CellSize WindowSize() const override { return {window_cols_, window_rows_}; }
  // Rows scrolled off the screen the pictures carried to the scrollback since its last
  // erase, and how many erases the pictures asked for.
  int ScrolledOffRows();
  int ScrollbackErases();
  // A row of the picture the program asked the terminal to keep at its end (empty: none).
  std::string KeptRowAtEnd(int row);
  void KeepPictureAtEnd(bool keep) override;
  uint64_t PresentedAt();             // the clock when the last picture was handed over
  FaultPlan& Faults() { return faults_; }  // carried out by the injector of fault_hooks.h
  bool PacesExactly() const override { return true; }

  // Host side.
  uint64_t NowNs() override;
  int64_t LocalWallNs() override;
  void Wait(uint64_t deadline_ns, WaitKind kind, std::span<const int> fds) override;
  void TakeKeys(std::vector<KeyInput>& out) override;
  void Present(const Frame& frame) override;
  void SetTone(uint32_t hz, uint64_t at_ns) override;
  void Notify(std::string_view text) override { notifications.emplace_back(text); }
  std::vector<std::string> notifications;  // what the program asked the desktop to show
  // The host files, with the host-level faults a test plans on them (Files().Faults()).
  ScriptedFiles& Files() override { return files_; }
  // Children and the kept interpreter: the scripted twins the test plays (Children()), or,
  // after UseRealChildren(), real ones in pseudo-terminals (whose time is real: the clock then
  // follows the real one while the machine waits on them). Interpreter starts are counted.
  ScriptedChildren& Children() { return children_; }
  void UseRealChildren() { real_children_ = true; }
  std::unique_ptr<HostChild> StartChild(const ChildSpec& spec, int* dos_error) override;
  std::unique_ptr<HostInterpreter> StartInterpreter(const ChildSpec& spec, bool startup_file,
                                                    InterpreterFailure* failure, int* dos_error) override;
  void DecodeTypeAhead(std::string_view bytes, std::vector<KeyInput>& out) override;
  std::string KeptTypeAhead();             // every byte handed back so far
  int InterpreterStarts();

  // Stepping (used by ProgramRun).
  void Grant(uint64_t until_ns);        // time may run on to this point
  bool WaitIdle(int real_timeout_ms);   // true once the program waits for input beyond its grant
  void Release();                       // lets an idle program look again
  void MarkFinished();
  bool Idle();
  void Shutdown();  // ends a program still waiting when its test is over
  // While a ProgramRun steps the program, waiting for input stops at the granted time;
  // without one (a test calling the machine itself) time runs on freely.
  void SetStepping(bool on);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t clock_ns_ = 1'000'000'000;
  uint64_t limit_ns_ = 1'000'000'000;
  int64_t wall_base_ns_ = kDefaultWallNs;
  std::deque<KeyInput> keys_;
  std::vector<ToneEvent> tones_;
  size_t presents_ = 0;
  uint64_t presented_at_ns_ = 0;
  std::vector<uint8_t> presented_;
  std::vector<uint8_t> presented_full_;
  std::vector<uint8_t> presented_extras_, presented_full_extras_;
  std::vector<std::string> scrolled_off_extras_;
  CellSize presented_full_size_;
  std::atomic<int> window_cols_ = kScreenCols, window_rows_ = kScreenRows;
  int scrolled_off_rows_ = 0;
  std::vector<uint8_t> kept_at_end_;
  int scrollback_erases_ = 0;
  bool idle_ = false;
  bool finished_ = false;
  bool shutting_down_ = false;
  bool stepping_ = false;
  uint64_t wake_generation_ = 0;
  uint64_t idle_generation_ = UINT64_MAX;
  int wake_pipe_[2] = {-1, -1};
  FaultPlan faults_;
  std::string kept_type_ahead_;
  int interpreter_starts_ = 0;
  std::atomic<bool> real_children_ = false;
  ScriptedChildren children_{[this] { return NowNs(); }};
  ScriptedFiles files_;
  struct Decoder;
  std::unique_ptr<Decoder> decoder_;
};

// A program running on a scripted machine, step by step.
class ProgramRun {
 public:
  // Starts `main` on its own thread; it runs until it first waits for input.
  ProgramRun(ScriptedHost& host, Machine& machine, std::function<void(Machine&)> main);
  ~ProgramRun();

  // Lets the program run until it waits for input (with no more time granted) or ends.
  void RunUntilIdle();
  // Grants `ns` of virtual time, then runs until idle.
  void Advance(uint64_t ns);
  bool Finished() const { return finished_; }
  int ExitCode() const { return exit_code_; }

 private:
  // A program that neither waits nor ends by then is stuck (a loop, or a wait on something the
  // test never gives): the step fails, saying so and showing the screen. Generous, so a busy
  // machine never trips it; a settling program takes milliseconds.
  static constexpr int kRealTimeoutMs = 20'000;
  std::string NotSettled(const char* after);
  ScriptedHost& host_;
  Machine& machine_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  int exit_code_ = -1;
};

// The screen of a machine, read back.
std::string ScreenRow(Machine& m, int row);          // 80 characters as UTF-8
std::string ScreenText(Machine& m);                  // 25 rows, "\n" after each, trailing blanks cut
uint8_t CharAt(Machine& m, int row, int col);
uint8_t AttrAt(Machine& m, int row, int col);
std::string RowCp437(Machine& m, int row);           // 80 raw code page 437 bytes

// A machine with a scripted host, for tests.
struct TestMachine {
  explicit TestMachine(MachineConfig config = {});
  ScriptedHost host;
  std::unique_ptr<Machine> machine;
  Machine& m() { return *machine; }
};

// A fresh temporary directory, removed with its contents at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  static std::string ReadPath(const std::string& path);

 private:
  std::string path_;
};

}  // namespace qel::testkit
