/*
 * Plays children and kept interpreters from scripts on virtual time, with no process behind them.
 * Starting one adds a record and a Run, whose play comes from the queue, else from the responder.
 * Nothing happens between calls: reading, writing, ending and asking for the end first call
 * Progress, which catches the terminal up with the clock, taking input, printing and ending runs
 * as due. NextEventNs tells how far the clock must go for the next of these. One mutex guards the
 * queue, the records and the terminals; the twins refer back to their ScriptedChildren, which must
 * outlive them.
 */
#include "tests/testkit/scripted_children.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qel::testkit {

// What a child's terminal holds, and the child's own clock: virtual time less the time it
// stood frozen.
struct ScriptedChildren::Terminal {
  std::string input;   // typed onto it, not read yet
  std::string output;  // printed, not taken yet
  bool frozen = false;
  uint64_t frozen_since_ns = 0;
  uint64_t frozen_total_ns = 0;
  // The child; or the interpreter's lines, the one sent last at the back (the earlier ones
  // stay while a job they left still prints).
  std::vector<std::shared_ptr<Run>> runs;

  // Stands still while frozen: frozen at 100, it gives 100 at 120; thawed at 150,
  // `frozen_total_ns` is 50 and 200 gives 150.
  uint64_t Own(uint64_t now) const { return now - frozen_total_ns - (frozen ? now - frozen_since_ns : 0); }
};

struct ScriptedChildren::Run {
  ChildPlay play;
  // An index into records_, not a pointer, since adding a record may move the others.
  size_t record;
  uint64_t start_own_ns;  // the terminal's own time at the start
  bool line;              // a line: its prints go on after its end, as a job's
  size_t next_print = 0;
  int lines_read = 0;
  uint64_t read_done_ns = 0;
  bool ended = false;

  bool Reads() const { return play.reads_from_ns != kNever && (play.lines == kEveryLine || lines_read < play.lines); }
  // When it ends on its own, on its own clock (kNever: not by itself, or not yet known).
  uint64_t EndAt() const {
    // Otherwise it ends with its last print or last read, whichever is later: prints at 10 and 30
    // and its one line read at 50 give 50. Until that line is read the end is unknown, and a play
    // that reads kEveryLine never gets one.
    if (play.ends_at_ns != kAfterItsPlay) return play.ends_at_ns;
    uint64_t end = 0;
    for (const ChildPlay::Print& p : play.prints) end = std::max(end, p.at_ns);
    if (play.reads_from_ns != kNever) {
      if (Reads()) return kNever;
      end = std::max(end, read_done_ns);
    }
    return end;
  }
  bool PrintsLeft() const { return next_print < play.prints.size() && (line || !ended); }
};

namespace {

// The terminal's output processing: a line feed goes out as CR LF.
std::string AsTerminalOutput(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

uint64_t HostMoment(const ScriptedChildren::Terminal& t, const ScriptedChildren::Run& r, uint64_t own) {
  // Values from kAfterItsPlay up are markers, not times, and must not be shifted. The sum below
  // undoes Own for a terminal that is not frozen.
  if (own >= kAfterItsPlay) return kNever;
  return own + r.start_own_ns + t.frozen_total_ns;
}

}  // namespace

ChildPlay Prints(std::string text) {
  ChildPlay play;
  play.prints.emplace_back();
  play.prints.back().text = std::move(text);
  return play;
}

ChildPlay RunsUntilEnded(std::string text) {
  ChildPlay play = Prints(std::move(text));
  play.ends_at_ns = kNever;
  return play;
}

ChildPlay LeavesIn(std::string directory) {
  ChildPlay play;
  play.final_directory = std::move(directory);
  return play;
}

ScriptedChildren::ScriptedChildren(std::function<uint64_t()> clock) : clock_(std::move(clock)) {
  if (pipe2(wait_pipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

ScriptedChildren::~ScriptedChildren() {
  close(wait_pipe_[0]);
  close(wait_pipe_[1]);
}

void ScriptedChildren::Next(ChildPlay play) {
  std::lock_guard lk(mu_);
  queued_.push_back(std::move(play));
}

void ScriptedChildren::SetResponder(std::function<ChildPlay(const ChildRecord&)> responder) {
  std::lock_guard lk(mu_);
  responder_ = std::move(responder);
}

std::vector<ChildRecord> ScriptedChildren::Started() {
  std::lock_guard lk(mu_);
  return records_;
}

ChildRecord ScriptedChildren::Last() {
  std::lock_guard lk(mu_);
  return records_.empty() ? ChildRecord{} : records_.back();
}

// Called with mu_ held, and so is the responder, which must not call Next, Started or anything
// else that locks mu_. A queued play is used up before the responder is asked; with neither, the
// run gets a default ChildPlay.
std::shared_ptr<ScriptedChildren::Run> ScriptedChildren::StartRun(Terminal& t, uint64_t now, size_t record) {
  ChildPlay play;
  if (!queued_.empty()) {
    play = std::move(queued_.front());
    queued_.erase(queued_.begin());
  } else if (responder_) {
    play = responder_(records_[record]);
  }
  auto run = std::make_shared<Run>(Run{.play = std::move(play), .record = record, .start_own_ns = t.Own(now),
                                       .line = records_[record].interpreter_line});
  // Lines long over, whose jobs have printed all, are forgotten.
  std::erase_if(t.runs, [](const std::shared_ptr<Run>& r) { return r->ended && !r->PrintsLeft(); });
  t.runs.push_back(run);
  return run;
}

// Needs mu_ held. For each run the order is read, print, end: reading the last line can settle
// when the run ends, and prints due by then still come out before it is marked ended. `answer` and
// `action` run under the lock, so they must not call back into methods that take it.
void ScriptedChildren::Progress(Terminal& t, uint64_t now) {
  const uint64_t own = t.Own(now);
  for (const std::shared_ptr<Run>& run : t.runs) {
    Run& r = *run;
    ChildRecord& rec = records_[r.record];
    const uint64_t at = own - r.start_own_ns;
    if (!r.ended && at >= r.play.reads_from_ns) {
      size_t end;
      // Only whole lines are taken: of "ab\rcd" the run gets "ab\r", and "cd" stays until its
      // Return comes.
      while (r.Reads() && (end = t.input.find('\r')) != std::string::npos) {
        std::string line = t.input.substr(0, end + 1);
        t.input.erase(0, end + 1);
        rec.received += line;
        if (r.play.answer) t.output += AsTerminalOutput(r.play.answer(line));
        ++r.lines_read;
        r.read_done_ns = at;
      }
    }
    const uint64_t end_at = r.ended ? 0 : r.EndAt();
    // The clock may jump past several events at once: going from 40 to 100, a child that ends at
    // 50 loses its print of 80, though 80 is already due.
    while (r.PrintsLeft() && r.play.prints[r.next_print].at_ns <= at) {
      const ChildPlay::Print& p = r.play.prints[r.next_print];
      if (!r.line && p.at_ns > end_at) break;  // a child's end takes what it would print later with it
      t.output += AsTerminalOutput(p.text);
      if (p.action) p.action();
      ++r.next_print;
    }
    if (!r.ended && at >= end_at) {
      r.ended = true;
      rec.ended = true;
      rec.exit_code = r.play.exit_code;
    }
  }
}

// Gives a moment in virtual time, 0 for output ready now and kNever for nothing to come. It may
// lie in the past, as Progress is not called here.
uint64_t ScriptedChildren::NextEventNs() {
  std::lock_guard lk(mu_);
  uint64_t next = kNever;
  for (const Terminal* t : terminals_) {
    if (!t->output.empty()) return 0;
    if (t->frozen) continue;
    for (const std::shared_ptr<Run>& run : t->runs) {
      const Run& r = *run;
      // Asked before `ended`, because a line's job prints on after the line's end.
      if (r.PrintsLeft()) next = std::min(next, HostMoment(*t, r, r.play.prints[r.next_print].at_ns));
      if (r.ended) continue;
      if (r.Reads() && t->input.find('\r') != std::string::npos) {
        next = std::min(next, HostMoment(*t, r, r.play.reads_from_ns));
      }
      next = std::min(next, HostMoment(*t, r, r.EndAt()));
    }
  }
  return next;
}

void ScriptedChildren::Freeze(Terminal& t, uint64_t now) {
  // Catches up while the terminal's own clock still runs, so what is due by now happens before it
  // stops.
  Progress(t, now);
  if (t.frozen) return;
  t.frozen = true;
  t.frozen_since_ns = now;
}

// Needs no Progress: adding the frozen span leaves Own the same at this moment, so nothing falls
// due by the thaw itself.
void ScriptedChildren::Thaw(Terminal& t, uint64_t now) {
  if (!t.frozen) return;
  t.frozen = false;
  t.frozen_total_ns += now - t.frozen_since_ns;
}

// What a child and the interpreter share: a terminal the twins know, and the run that answers
// for it now (the child; the line sent last).
class TwinTerminal {
 public:
  explicit TwinTerminal(ScriptedChildren& c) : c_(c) {
    std::lock_guard lk(c_.mu_);
    c_.terminals_.push_back(&t_);
  }
  ~TwinTerminal() {
    std::lock_guard lk(c_.mu_);
    std::erase(c_.terminals_, &t_);
  }
  TwinTerminal(const TwinTerminal&) = delete;
  TwinTerminal& operator=(const TwinTerminal&) = delete;

  int Fd() const { return c_.WaitFd(); }
  // A new run for a new record, made by `describe`.
  void Start(const std::function<void(ChildRecord&)>& describe) {
    // Read before locking, here and in the other methods, so the clock function does not run under
    // mu_.
    const uint64_t now = c_.clock_();
    std::lock_guard lk(c_.mu_);
    // The record is filled in first: StartRun shows it to the responder and takes
    // `interpreter_line` from it.
    describe(c_.records_.emplace_back());
    run_ = c_.StartRun(t_, now, c_.records_.size() - 1);
  }
  size_t Read(uint8_t* buf, size_t n) {
    auto lk = Progressed();
    n = std::min(n, t_.output.size());
    std::copy_n(t_.output.begin(), n, buf);
    t_.output.erase(0, n);
    return n;
  }
  bool OutputWaiting() {
    auto lk = Progressed();
    return !t_.output.empty();
  }
  void Write(const uint8_t* data, size_t n) {
    auto lk = Progressed();
    t_.input.append(reinterpret_cast<const char*>(data), n);
    // Keys that come while no run is going stay in the input but enter no record's `typed`; a
    // later run that reads them has them in `received`.
    if (Running()) Record().typed.append(reinterpret_cast<const char*>(data), n);
  }
  void Resize(CellSize) {}
  void Freeze() {
    const uint64_t now = c_.clock_();
    std::lock_guard lk(c_.mu_);
    c_.Freeze(t_, now);
    if (run_) ++Record().freezes;
  }
  void Thaw() {
    const uint64_t now = c_.clock_();
    std::lock_guard lk(c_.mu_);
    c_.Thaw(t_, now);
    if (run_) ++Record().thaws;
  }
  // Ended from outside (killed, interrupted), reporting `code`.
  void End(int code) {
    // Progress comes first, so a run that was due to end by now keeps its own exit code and is not
    // marked killed.
    auto lk = Progressed();
    if (!Running()) return;
    run_->ended = true;
    ChildRecord& rec = Record();
    rec.killed = rec.ended = true;
    rec.exit_code = code;
  }
  // How the run ended, once it has.
  struct HowEnded {
    int exit_code;
    bool killed;
    std::string line_directory;
  };
  std::optional<HowEnded> Ended() {
    auto lk = Progressed();
    if (!run_ || !run_->ended) return std::nullopt;
    const ChildRecord& rec = Record();
    return HowEnded{rec.exit_code, rec.killed, rec.line_directory};
  }
  // Takes no lock and needs a started run; the callers ask Ended first. The reference is good
  // until the next Start.
  const ChildPlay& Play() const { return run_->play; }
  std::string TakeUnread() {
    std::lock_guard lk(c_.mu_);
    return std::exchange(t_.input, {});
  }

 private:
  std::unique_lock<std::mutex> Progressed() {
    const uint64_t now = c_.clock_();
    std::unique_lock lk(c_.mu_);
    c_.Progress(t_, now);
    return lk;
  }
  bool Running() const { return run_ && !run_->ended; }
  ChildRecord& Record() { return c_.records_[run_->record]; }
  ScriptedChildren& c_;
  ScriptedChildren::Terminal t_;
  std::shared_ptr<ScriptedChildren::Run> run_;
};

namespace {

// A child: one terminal, one run.
class TwinChild final : public HostChild {
 public:
  // Start has to come before Write, which notes keys only in the record of a run that is going.
  TwinChild(ScriptedChildren& c, const ChildSpec& spec) : term_(c) {
    term_.Start([&](ChildRecord& rec) { rec.spec = spec; });
    // Keys typed ahead are on its terminal before it starts, as on a real one.
    const std::string& ahead = spec.typed_ahead;
    if (!ahead.empty()) term_.Write(reinterpret_cast<const uint8_t*>(ahead.data()), ahead.size());
  }
  int OutputFd() const override { return term_.Fd(); }
  size_t ReadOutput(uint8_t* buf, size_t n) override { return term_.Read(buf, n); }
  void WriteInput(const uint8_t* data, size_t n) override { term_.Write(data, n); }
  void Resize(CellSize size) override { term_.Resize(size); }
  void Freeze() override { term_.Freeze(); }
  void Thaw() override { term_.Thaw(); }
  void Kill() override { term_.End(kKilledExitCode); }
  bool Ended(int* exit_code) override {
    const auto end = term_.Ended();
    if (end) *exit_code = end->exit_code;
    return end.has_value();
  }
  std::string FinalDirectory() override {
    // Empty while the child still runs and after a kill, whatever directory its play names.
    const auto end = term_.Ended();
    return end && !end->killed ? term_.Play().final_directory : std::string();
  }
  std::string TakeUnreadInput() override { return term_.TakeUnread(); }

 private:
  TwinTerminal term_;
};

// The kept interpreter: one terminal for the session, a run for each line.
class TwinInterpreter final : public HostInterpreter {
 public:
  TwinInterpreter(ScriptedChildren& c, const ChildSpec& spec) : spec_(spec), term_(c) {}
  int OutputFd() const override { return term_.Fd(); }
  size_t ReadOutput(uint8_t* buf, size_t n) override { return term_.Read(buf, n); }
  bool OutputWaiting() override { return term_.OutputWaiting(); }
  void WriteInput(const uint8_t* data, size_t n) override { term_.Write(data, n); }
  // The terminal stays the same from line to line, so input an earlier line left unread can be
  // read by this one.
  void SendLine(std::string_view directory, std::string_view line) override {
    term_.Start([&](ChildRecord& rec) {
      rec.spec = spec_;
      rec.interpreter_line = true;
      rec.line = line;
      rec.line_directory = directory;
    });
    sent_ = true;
  }
  // False before the first line is sent; once a line has ended, true at each call until the next
  // SendLine starts a new run.
  bool LineEnded(LineEnd* end) override {
    const auto ended = sent_ ? term_.Ended() : std::nullopt;
    if (!ended) return false;
    const ChildPlay& play = term_.Play();
    end->status = ended->exit_code;
    // A play without a final directory leaves the session where the line was sent: sent in /a it
    // reports /a, while LeavesIn("/b") gives /b.
    end->directory = play.final_directory.empty() ? ended->line_directory : play.final_directory;
    end->interpreter_ended = false;
    return true;
  }
  void Freeze() override { term_.Freeze(); }
  void Thaw() override { term_.Thaw(); }
  void Interrupt() override { term_.End(kInterruptedStatus); }
  void Resize(CellSize size) override { term_.Resize(size); }
  std::string TakeUnreadInput() override { return term_.TakeUnread(); }

 private:
  ChildSpec spec_;
  TwinTerminal term_;
  bool sent_ = false;
};

}  // namespace

std::unique_ptr<HostChild> ScriptedChildren::StartChild(const ChildSpec& spec) {
  return std::make_unique<TwinChild>(*this, spec);
}

std::unique_ptr<HostInterpreter> ScriptedChildren::StartInterpreter(const ChildSpec& spec) {
  return std::make_unique<TwinInterpreter>(*this, spec);
}

}  // namespace qel::testkit
