// The history file, as bash keeps one: every line run is appended at once, one line of UTF-8
// text each, so that yesterday's commands are there today and several running copies share
// one file. Host-facing: it reads and writes the host file itself (under flock), beside the
// history ring of the settings image, which stays as it is laid out.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// Past this many lines the file is rewritten to the last kHistoryFileKeep.
inline constexpr size_t kHistoryFileTrimAbove = 12'000;
inline constexpr size_t kHistoryFileKeep = 10'000;

// The value of variable `name` in an environment of NAME=value strings; `set` (when given)
// says whether the variable is there at all.
std::string EnvironmentValue(const std::vector<std::string>& environment, std::string_view name,
                             bool* set = nullptr);

// The file's path from an environment of NAME=value strings: QEL_HISTFILE when it is set
// (empty: no file), else $XDG_STATE_HOME/qel/history, else $HOME/.local/state/qel/history;
// empty when none of them is set.
std::string HistoryFilePath(const std::vector<std::string>& environment);

// Appends `line` (UTF-8, without its newline) to the file at `path`: one O_APPEND write under
// an exclusive flock, the file and its directory made when missing (mode 600 and 700). Once
// the file passes kHistoryFileTrimAbove lines it is rewritten to the last kHistoryFileKeep
// and renamed over itself under the same lock. False when the file cannot be written.
bool AppendHistoryFile(const std::string& path, std::string_view line);

// The file's lines, oldest first (empty when there is no file).
std::vector<std::string> ReadHistoryFile(const std::string& path);

}  // namespace qel
