// bytefix on a scripted machine, and the files its scenarios work on.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit/fault_plan.h"
#include "tests/testkit/scripted_host.h"

namespace qel::bytefix_test {

using testkit::TempDir;

inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kF1 = 0x3B00;

// A machine whose drive D is `dir`, which is also the start directory.
MachineConfig ConfigFor(const TempDir& dir, std::vector<std::string> arguments = {});

class Bytefix {
 public:
  // `arguments`: the command line (none: the dialogue); `start_row`: the cursor's row at start,
  // under the DOS command; `faults`: in force from the start.
  explicit Bytefix(const TempDir& dir, std::vector<std::string> arguments = {}, int start_row = 0,
                   const FaultPlan& faults = {});
  Machine& m() { return tm_.m(); }

  // Feeds the characters ("\r" as Enter) and runs until the program waits.
  void Type(std::string_view text);
  void Key(uint16_t key_word);
  bool Finished() const { return run_->Finished(); }
  int ExitCode() const { return run_->ExitCode(); }

  std::string Row(int row);  // blanks at the end cut
  // The first row holding `text`, or -1.
  int FindRow(std::string_view text);
  std::string Screen();

 private:
  testkit::TestMachine tm_;
  std::optional<testkit::ProgramRun> run_;
};

// Text lines with CR LF, `size` bytes long, whose bytes add up to `sum` modulo 256.
std::string TextWithSum(size_t size, uint8_t sum);
// Lines of text holding characters of 80h and above (plenty of CRs: it passes the text test).
std::string TextWithHighBits(size_t size);
// Every byte value three times in a row: 00h..FFh, 00h..FFh, 00h..FFh.
std::string EveryByteThreeTimes();
uint8_t SumOf(std::string_view bytes);

}  // namespace qel::bytefix_test
