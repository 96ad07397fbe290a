// The full DOS path of MANUAL.QEL in the current directory, as the viewer and the print
// preparation build it: drive letter, ":\\", the current directory, "\\" unless it is the root,
// "MANUAL.QEL"; the whole fits the programs' 80-byte path area with its zero byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qel {

class Machine;

inline constexpr size_t kManualPathArea = 80;
// The drive and directory text must end within this many bytes.
inline constexpr size_t kLongestDirectoryText = 70;

enum class ManualPathResult { kBuilt, kDirectoryUnreadable, kTooLong };

// Asks DOS for the current drive and directory. Without a readable directory `path` holds
// the drive part only ("C:\\").
ManualPathResult BuildManualPath(Machine& m, std::string& path);

// The path from a drive number (0 = A) and a zero-terminated directory text without its
// leading backslash; nothing when the text does not end within kLongestDirectoryText bytes
// or the path would not fit the path area.
std::optional<std::string> ComposeManualPath(uint8_t drive, std::span<const uint8_t> directory);

// The copies of the manual that come with the programs, found from the program's own path
// (DOS 3 and later): the one beside the program (the build's bin/), then the installed one in
// the package's data directory beside the program's directory (PREFIX/share/qel/ for the
// programs in PREFIX/bin/). Paths that would not fit the path area are left out.
std::vector<std::string> ShippedManualPaths(Machine& m);

}  // namespace qel
