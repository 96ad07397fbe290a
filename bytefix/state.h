// The program's data and the routines its files share. Everything the program keeps lives in
// one BytefixState for the whole run.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bytefix/byte_ops.h"
#include "console/console.h"
#include "platform/dos.h"
#include "platform/types.h"

namespace qel {
class Machine;
}

namespace qel::bytefix {

inline constexpr int kFileSpecMax = 75;  // characters, the automatic ":\" of an entry included
inline constexpr uint16_t kBlockSize = 1024;
inline constexpr uint8_t kDefaultLowValue = 127;
inline constexpr uint8_t kDefaultHighValue = 255;
inline constexpr uint8_t kDefaultAlterValue = 32;
inline constexpr int kDtaBytes = 43;
inline constexpr int kFoundNameMax = 12;  // "NAME    .EXT" without the padding
// A directory of up to 64 characters behind "C:\", zero-terminated.
inline constexpr int kStartDirectoryBytes = 3 + 64 + 1;
// The longest path a DOS call takes, and its zero (a host name's DOS form is opened by it).
inline constexpr int kOpenPathBytes = 128 + 1;

// The four operations as the dialogue offers them, in its order.
struct OperationName {
  Operation operation;
  std::string_view text;
};
inline constexpr std::array<OperationName, 4> kOperationNames = {{
    {Operation::kReplace, " (R)eplaced "},
    {Operation::kAnd, " (A)nd-ed "},
    {Operation::kOr, " (O)r-ed "},
    {Operation::kXor, " (X)clusive or-ed "},
}};

struct BytefixState {
  ConsoleState Console;

  // The file name being processed, zero-terminated; one cell more than the longest
  // allowed takes the character that makes an entry too long.
  std::array<char, kFileSpecMax + 2> FileSpec{};
  bool Wildcard = false;
  // Two or more names on the command line (as the user's shell gives the names a pattern
  // matched): each is listed on rows of its own under the one count header, in the order given.
  bool SeveralNames = false;
  // The name given is a host path (relative to the start directory, or absolute), opened at
  // the start: the file is listed by it and shown as the user gave it.
  bool HostName = false;
  uint16_t HostOpenError = 0;  // why that host file could not be opened; 0: it is open
  std::string ShownName;       // the name as the listing shows it, in code page 437
  bool ChecksumOnly = false;
  uint8_t LowValue = kDefaultLowValue;
  uint8_t HighValue = kDefaultHighValue;
  uint8_t AlterValue = kDefaultAlterValue;
  Operation AlterOperation = Operation::kReplace;

  // Counted in 64 bits: a file of 4 GiB and more is counted whole.
  uint64_t RangeCount = 0;  // bytes in the range (in checksum mode: every byte read)
  uint64_t FileCount = 0;   // bytes processed in the file
  uint8_t Checksum = 0;     // sum of the file's bytes, carries dropped
  bool TextTestDone = false;
  bool NoneFound = false;

  uint8_t StartDrive = 0;                                   // 0 = A
  std::array<char, kStartDirectoryBytes> StartDirectory{};  // "C:\DIR"; empty when unknown
  std::string StartHostDirectory;  // the same on the host, where relative host names start
  Attribute NormalAttribute = 0x07;  // the attribute under the cursor at start

  std::array<uint8_t, kBlockSize> WorkBuffer{};
  std::array<uint8_t, kDtaBytes> Dta{};

  // Where the counts are written; recorded by the count header.
  ScreenPos RangeCountPos;
  ScreenPos FileCountPos;
  bool CountsPlaced = false;
  // In a rewrite, "File character count : " moves to the row below when the counts outgrow
  // the room beside each other.
  bool FileCountBelow = false;
  uint32_t DrawnAtTick = 0;  // BIOS tick count of the last progress drawing

  // The file being processed: the path it was opened by, and its handle while open.
  std::array<char, kOpenPathBytes> OpenPath{};
  std::optional<uint16_t> OpenHandle;

  bool Altering() const { return !ChecksumOnly; }
  std::string_view Spec() const { return FileSpec.data(); }
};

// program.cpp: messages, keys and the end of the program.
void Say(Machine& m, std::string_view markup);            // a TextMarkup message
void Type(Machine& m, std::string_view text);             // characters through the teletype
// Waits for one of the `accepted` characters (compared after folding to upper case) and gives
// it back folded; every other key is ignored. Not echoed.
uint8_t AskKey(Machine& m, std::string_view accepted);
KeyWord GetKey(Machine& m);
// A key without a character: function and cursor keys (the grey ones may carry E0h).
inline bool IsExtendedKey(KeyWord key) {
  return key.Char() == 0 || (key.Char() == 0xE0 && key.Scan() != 0);
}
[[noreturn]] void EndProgram(Machine& m, BytefixState& s, std::string_view message);
// Prints `message` (when given), then "Exiting.", and ends.
[[noreturn]] void EndExiting(Machine& m, BytefixState& s, std::string_view message = {});
[[noreturn]] void EndPathnameTooLong(Machine& m, BytefixState& s);

// command_tail.cpp
bool ParseCommandTail(Machine& m, BytefixState& s);  // true when a file name was given
// Puts a DOS name or pattern into FileSpec (and sets Wildcard); false when it is too long.
bool TakeFileSpec(BytefixState& s, std::string_view spec);

// host_names.cpp: the names the user's shell passes, taken as host paths first.
// Opens `name` read-only as a host path; the DOS error when that fails.
dos::Result<uint16_t> OpenHostName(Machine& m, const BytefixState& s, std::string_view name);
// The error says that the host has nothing of that name (rather than a file it refused).
bool NamesNothing(uint16_t dos_error);

// dialogue.cpp
void Dialogue(Machine& m, BytefixState& s);
void ReadFileSpec(Machine& m, BytefixState& s);
void AskParameters(Machine& m, BytefixState& s);

// number_entry.cpp: a value of up to three digits; none when Enter comes first.
std::optional<uint8_t> ReadNumber(Machine& m);

// listing.cpp: what the screen shows of the counts.
void ClearScreen(Machine& m, BytefixState& s);
void PrintCountHeader(Machine& m, BytefixState& s);
void ShowCounts(Machine& m, BytefixState& s);
void ShowChecksumLine(Machine& m, BytefixState& s);
// A note in the count column of a listing row ("Unable to open file").
void ShowRowNote(Machine& m, BytefixState& s, std::string_view note);
// A name found by a search, at column 0 of its row in the 8.3 layout ("NAME    .EXT").
void ShowFoundName(Machine& m, BytefixState& s, std::string_view name);
// A name as the user gave it: an 8.3 name in the 8.3 layout, in capitals as a search finds
// it; any other name in full from
// column 0, on rows of its own when longer than the 8.3 layout, so that the file's counts
// follow on the next row at their columns.
void ShowGivenName(Machine& m, BytefixState& s, std::string_view name);
void NextListingRow(Machine& m, BytefixState& s);
// Decimal, with a comma before every group of three digits from the right (2220: "2,220";
// 4294967300: "4,294,967,300").
std::string FormatCount(uint64_t value);
std::string_view OperationText(Operation operation);  // " (R)eplaced " ...

// file_loop.cpp
[[noreturn]] void FileLoop(Machine& m, BytefixState& s);
bool TextTest(Machine& m, BytefixState& s, uint16_t length);

}  // namespace qel::bytefix
