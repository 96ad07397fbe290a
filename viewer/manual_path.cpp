/*
 * Works out where the manual may lie, as DOS path texts, and opens nothing itself. BuildManualPath
 * asks DOS for the drive and directory and leaves the joining and length checks to
 * ComposeManualPath. ShippedManualPaths starts from the program's own path and gives candidates in
 * the order to try.
 */
#include "viewer/manual_path.h"

#include <algorithm>
#include <array>

#include "platform/dos.h"

namespace qel {
namespace {

constexpr char kManualName[] = "MANUAL.QEL";
constexpr size_t kDirectoryBuffer = 128;  // more than DOS ever gives, so nothing overruns
constexpr char kDataDirectory[] = "SHARE\\QEL\\";  // beside the programs' directory

}  // namespace

std::optional<std::string> ComposeManualPath(uint8_t drive, std::span<const uint8_t> directory) {
  std::string text = {static_cast<char>('A' + drive), ':', '\\'};
  // The drive part counts against the limit: 70 - 3 leaves 67 bytes, zero byte included.
  auto limit = directory.begin() + std::min(kLongestDirectoryText - text.size(), directory.size());
  auto end = std::find(directory.begin(), limit, 0);
  if (end == limit) return std::nullopt;
  text.append(directory.begin(), end);
  if (end != directory.begin()) text += '\\';
  text += kManualName;
  // A directory of 65 characters still fits: 3 + 65 + 1 + 10 is 79, and the zero byte makes 80.
  if (text.size() + 1 > kManualPathArea) return std::nullopt;
  return text;
}

ManualPathResult BuildManualPath(Machine& m, std::string& path) {
  uint8_t drive = dos::CurrentDrive(m);
  path = {static_cast<char>('A' + drive), ':', '\\'};
  std::array<uint8_t, kDirectoryBuffer> directory{};
  if (dos::GetCurrentDirectory(m, 0, directory.data()) != 0) return ManualPathResult::kDirectoryUnreadable;
  std::optional<std::string> composed = ComposeManualPath(drive, directory);
  if (!composed) return ManualPathResult::kTooLong;
  path = *composed;
  return ManualPathResult::kBuilt;
}

std::vector<std::string> ShippedManualPaths(Machine& m) {
  std::vector<std::string> paths;
  const std::string program = dos::ProgramPath(m);
  const size_t name = program.rfind('\\');
  if (name == std::string::npos) return paths;
  const std::string directory = program.substr(0, name + 1);  // "C:\USR\LOCAL\BIN\"
  paths.push_back(directory + kManualName);
  const size_t parent = directory.rfind('\\', directory.size() - 2);
  if (parent != std::string::npos) paths.push_back(directory.substr(0, parent + 1) + kDataDirectory + kManualName);
  std::erase_if(paths, [](const std::string& path) { return path.size() + 1 > kManualPathArea; });
  return paths;
}

}  // namespace qel
