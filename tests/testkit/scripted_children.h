// The scripted twin of the host's children: child programs and the interpreter kept for the
// session, played as the test says on the scripted machine's virtual clock. Nothing runs: a
// child prints, reads, ends and leaves a directory behind at the moments its play names, so
// a test of the shell around children depends neither on a real shell nor on the machine's
// load. Every start is recorded (program, arguments, environment, directory, line) with what
// the child was given and how it was treated (keys, freezes, its end). Its terminal
// only turns a line feed into CR LF: it echoes nothing, so what the play prints is all that a
// child's terminal shows.
//
// A play's moments are on the child's own clock: virtual time since it started, standing
// still while the child is frozen (a stopped process does nothing). A twin's OutputFd is one
// descriptor shared by all twins and never readable: a wait given it is a wait on the twins,
// and the scripted host ends it at the next moment something is due (NextEventNs), so the
// machine takes a child's output at its moment and never sleeps.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host.h"

namespace qel::testkit {

inline constexpr uint64_t kNever = UINT64_MAX;
// A child ends once it has printed what its play prints and read what it reads.
inline constexpr uint64_t kAfterItsPlay = UINT64_MAX - 1;
inline constexpr int kEveryLine = -1;
// How a child ended from outside reports: killed (SIGKILL), or its line interrupted (SIGINT).
inline constexpr int kKilledExitCode = 128 + 9;
inline constexpr int kInterruptedStatus = 128 + 2;

// What one child, or one line of the kept interpreter, does.
struct ChildPlay {
  struct Print {
    uint64_t at_ns = 0;
    std::string text;              // written to its terminal then (a line feed arrives as CR LF)
    std::function<void()> action;  // done then as well (makes a file, say); may not call the host
  };
  std::vector<Print> prints;
  // From this moment on it reads what is typed onto its terminal, line by line (a line ends
  // with the typed Return), up to `lines` lines, and prints `answer(line)` for each.
  uint64_t reads_from_ns = kNever;
  int lines = kEveryLine;
  std::function<std::string(const std::string&)> answer;
  // Ends on its own at this moment (kNever: only when ended from outside). A line's prints
  // due after its end are the output of a job it left running: they come between lines.
  uint64_t ends_at_ns = kAfterItsPlay;
  int exit_code = 0;
  std::string final_directory;  // the directory it leaves behind (empty: unknown, for a line its start)
};

// Prints `text` at once and ends.
ChildPlay Prints(std::string text);
// Runs until ended from outside, printing `text` at once.
ChildPlay RunsUntilEnded(std::string text = {});
// Ends at once in `directory` (as after a `cd`).
ChildPlay LeavesIn(std::string directory);

// A child or line as it was started, and what happened to it since.
struct ChildRecord {
  ChildSpec spec;             // program, arguments, environment, directory (a line: the interpreter's)
  bool interpreter_line = false;
  std::string line;           // a line of the kept interpreter: as sent
  std::string line_directory;
  std::string typed;          // every byte written onto its terminal while it ran
  std::string received;       // the lines it read, Returns included
  int freezes = 0, thaws = 0;
  bool killed = false;        // Kill, or for a line Interrupt
  bool ended = false;
  int exit_code = 0;
};

class ScriptedChildren {
 public:
  // `clock` is the virtual clock (the scripted host's); never called with the lock held.
  explicit ScriptedChildren(std::function<uint64_t()> clock);
  ~ScriptedChildren();

  // Test side. The next child or line started plays `play`; without one queued it plays what
  // the responder gives for it, or without one prints nothing and ends at once with exit code 0.
  void Next(ChildPlay play);
  // Called with the lock held: it may only look at the record.
  void SetResponder(std::function<ChildPlay(const ChildRecord&)> responder);
  std::vector<ChildRecord> Started();
  ChildRecord Last();  // the one started last (a record with an empty program: none yet)

  // Host side.
  std::unique_ptr<HostChild> StartChild(const ChildSpec& spec);
  std::unique_ptr<HostInterpreter> StartInterpreter(const ChildSpec& spec);
  // The earliest virtual moment at which a child has something new (output, a line read, an
  // end); at or before now when it has already; kNever when nothing is due.
  uint64_t NextEventNs();
  int WaitFd() const { return wait_pipe_[0]; }

  struct Terminal;
  struct Run;

 private:
  friend class TwinTerminal;
  std::shared_ptr<Run> StartRun(Terminal& t, uint64_t now, size_t record);
  void Progress(Terminal& t, uint64_t now);
  void Freeze(Terminal& t, uint64_t now);
  void Thaw(Terminal& t, uint64_t now);

  std::function<uint64_t()> clock_;
  int wait_pipe_[2] = {-1, -1};
  std::mutex mu_;
  std::vector<ChildPlay> queued_;
  std::function<ChildPlay(const ChildRecord&)> responder_;
  std::vector<ChildRecord> records_;
  std::vector<Terminal*> terminals_;  // those of the children and the interpreter alive
};

}  // namespace qel::testkit
