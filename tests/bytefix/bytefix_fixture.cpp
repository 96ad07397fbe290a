/*
 * Runs bytefix on a scripted machine whose drive D is a host directory, and makes the sample
 * contents its tests work on. The constructor prepares the machine and then creates the run. Typed
 * input is fed to the host and the program runs until it waits again, so the screen is read
 * between its steps.
 */
#include "tests/bytefix/bytefix_fixture.h"

#include "bytefix/bytefix.h"
#include "platform/bios.h"

namespace qel::bytefix_test {

MachineConfig ConfigFor(const TempDir& dir, std::vector<std::string> arguments) {
  MachineConfig config;
  config.drives = {{'D', dir.path()}};
  config.arguments = std::move(arguments);
  config.host_directory = dir.path();
  return config;
}

Bytefix::Bytefix(const TempDir& dir, std::vector<std::string> arguments, int start_row, const FaultPlan& faults)
    : tm_(ConfigFor(dir, std::move(arguments))) {
  // Faults and cursor are set before the run exists, so the program meets both from its first
  // step.
  tm_.host.Faults() = faults;
  bios::SetCursor(tm_.m(), ScreenPos(start_row, 0));
  run_.emplace(tm_.host, tm_.m(), BytefixMain);
}

void Bytefix::Type(std::string_view text) {
  // A few keys at a time: the BIOS buffer holds fifteen.
  constexpr size_t kChunk = 8;
  for (size_t at = 0; at < text.size(); at += kChunk) {
    for (char ch : text.substr(at, kChunk)) {
      if (ch == '\r') {
        tm_.host.FeedKeyWord(kEnter);
      } else {
        tm_.host.FeedText(std::string_view(&ch, 1));
      }
    }
    run_->RunUntilIdle();
  }
}

void Bytefix::Key(uint16_t key_word) {
  tm_.host.FeedKeyWord(key_word);
  run_->RunUntilIdle();
}

std::string Bytefix::Row(int row) {
  std::string s = testkit::ScreenRow(m(), row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

int Bytefix::FindRow(std::string_view text) {
  for (int row = 0; row < kScreenRows; ++row) {
    if (testkit::ScreenRow(m(), row).find(text) != std::string::npos) return row;
  }
  return -1;
}

std::string Bytefix::Screen() { return testkit::ScreenText(m()); }

uint8_t SumOf(std::string_view bytes) {
  uint8_t sum = 0;
  for (char ch : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(ch));
  return sum;
}

std::string TextWithSum(size_t size, uint8_t sum) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) text += "Line " + std::to_string(n) + " of the sample text.\r\n";
  text.resize(size - 2);
  text += "\r\n";
  // The byte before the last line end makes up the sum.
  uint8_t missing = static_cast<uint8_t>(sum - SumOf(text));
  // Needs a size of at least 3. If the bytes add up to F0h and 10h is wanted, 20h is added here
  // and the sum wraps to 10h; the changed byte may no longer be printable.
  text[size - 3] = static_cast<char>(static_cast<uint8_t>(text[size - 3]) + missing);
  return text;
}

std::string TextWithHighBits(size_t size) {
  std::string text;
  for (int n = 0; text.size() < size; ++n) {
    // A hex escape takes in every hex digit that follows, so the blank after \xFF keeps the "e" of
    // "end" out of it.
    text += "Caf\x82 \xB0\xB1\xDB na\xA8ve line " + std::to_string(n) + " \x7F\xFF end~\r\n";
  }
  text.resize(size);
  return text;
}

std::string EveryByteThreeTimes() {
  std::string bytes;
  for (int copy = 0; copy < 3; ++copy) {
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  }
  return bytes;
}

}  // namespace qel::bytefix_test
