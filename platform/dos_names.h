// DOS file names over host names: the 8.3 rule, the short aliases under which host names that
// do not fit it are offered, and the wildcard matching of directory search. Pure functions, no
// host access.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qel {

// A name in the form directory search compares: eight name characters and three extension
// characters, blank-padded, upper case (the layout of a DOS directory entry).
using FcbName = std::array<char, 11>;

inline constexpr size_t kShortBaseChars = 8;
inline constexpr size_t kShortExtChars = 3;
inline constexpr size_t kShortNameChars = kShortBaseChars + 1 + kShortExtChars;  // "NAME.EXT"

// True when the host name is a valid 8.3 DOS name once upper-cased (lower case is fine).
bool FitsShortName(std::string_view host_name);
std::string UpperAscii(std::string_view s);
bool HasWildcards(std::string_view s);

// The DOS names of one directory's host names, which must be sorted. Names that fit 8.3 keep
// their upper-case form (the first in sorted order wins when two differ only in case); every
// other name gets an alias "BASE~N.EXT" that no other entry uses. The result is parallel to
// the input, so the same listing always gives the same aliases. With `remembered` (host name
// to alias, for this directory) aliases given before are kept and new ones recorded.
// The same over names held elsewhere (a directory's table): `name_at(i)` for i below `count`,
// in sorted order; `remembered` gives a host name's earlier alias (empty: none), and
// `each_remembered` hands over every earlier alias, all of which stay reserved. `give` gets
// each entry's DOS name once.
struct ShortNameSource {
  size_t count = 0;
  std::function<std::string_view(size_t)> name_at;
  std::function<std::string_view(std::string_view)> remembered;
  std::function<void(const std::function<void(std::string_view)>&)> each_remembered;
};
void GiveShortNames(const ShortNameSource& source, const std::function<void(size_t, std::string_view)>& give);
std::vector<std::string> ShortNames(const std::vector<std::string>& sorted_host_names,
                                    std::map<std::string, std::string>* remembered = nullptr);
// The DOS name of a host name seen alone (no directory to compare against).
std::string StandaloneShortName(std::string_view host_name);

// The search pattern of a DOS file name's last component ("*" fills its field with
// "?"; a missing extension is blank, so "*" matches only names without one).
FcbName PatternOf(std::string_view pattern);
// The directory-entry form of a DOS name ("." and ".." as DOS stores them).
FcbName EntryOf(std::string_view dos_name);
bool Matches(const FcbName& pattern, const FcbName& entry);

}  // namespace qel
