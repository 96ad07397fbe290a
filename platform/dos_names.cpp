/*
 * Turns host file names into short upper-case DOS names and compares such names with wildcard
 * patterns. In a listing, a name that already fits is only upper-cased, while others are cut to a
 * cleaned stem and extension and numbered until unique; a map owned by the caller carries aliases
 * from one listing to the next. For searches, pattern and name are laid out in the same
 * blank-padded fields, so matching goes position by position.
 */
#include "platform/dos_names.h"

#include <cstring>
#include <map>
#include <set>

namespace qel {
namespace {

constexpr char kAliasMark = '~';
constexpr char kAliasFiller = '_';  // stands for characters DOS names cannot hold
constexpr char kPadding = ' ';

// Characters a DOS name may hold besides letters and digits.
bool IsNamePunctuation(char c) { return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr; }

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         IsNamePunctuation(c);
}

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The characters of a host name part as an alias shows them: upper case, blanks and dots
// dropped, every other character DOS cannot hold (a whole UTF-8 sequence counts as one)
// replaced by "_".
std::string AliasChars(std::string_view part, size_t limit) {
  std::string out;
  for (char c : part) {
    // The limit counts characters kept, so dropped blanks and dots use up no room.
    if (out.size() == limit) break;
    auto byte = static_cast<unsigned char>(c);
    if (c == ' ' || c == '.' || (byte >= 0x80 && byte < 0xC0)) continue;
    out += IsNameChar(c) ? ToUpper(c) : kAliasFiller;
  }
  return out;
}

struct AliasParts {
  std::string base;  // up to 8 characters, before "~N"
  std::string ext;
};

// Leading dots are skipped, then the last dot splits: "archive.tar.gz" gives ARCHIVET and GZ,
// ".bashrc" gives BASHRC and no extension.
AliasParts AliasPartsOf(std::string_view host_name) {
  size_t start = host_name.find_first_not_of('.');
  if (start == std::string_view::npos) return {std::string(1, kAliasFiller), ""};
  std::string_view rest = host_name.substr(start);
  size_t dot = rest.rfind('.');
  std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  AliasParts parts{AliasChars(base, kShortBaseChars), AliasChars(ext, kShortExtChars)};
  if (parts.base.empty()) parts.base = std::string(1, kAliasFiller);
  return parts;
}

std::string AliasWithNumber(const AliasParts& parts, unsigned number) {
  std::string tail = kAliasMark + std::to_string(number);
  // The stem gives way to the number: ARCHIVET becomes ARCHIVE~1, and with number 10 ARCHIV~10.
  std::string name = parts.base.substr(0, kShortBaseChars - tail.size()) + tail;
  if (!parts.ext.empty()) name += "." + parts.ext;
  return name;
}

void FillField(std::string_view text, char* field, size_t width) {
  for (size_t i = 0; i < width; ++i) field[i] = kPadding;
  for (size_t i = 0; i < text.size() && i < width; ++i) {
    if (text[i] == '*') {
      for (size_t j = i; j < width; ++j) field[j] = '?';
      return;
    }
    field[i] = ToUpper(text[i]);
  }
}

}  // namespace

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpper(c);
  return out;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool FitsShortName(std::string_view name) {
  // Splitting at the first dot leaves any second one in the extension, where IsNameChar refuses
  // it.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kShortBaseChars || ext.size() > kShortExtChars) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base) {
    if (!IsNameChar(c)) return false;
  }
  for (char c : ext) {
    if (!IsNameChar(c)) return false;
  }
  return true;
}

// Result i belongs to input i, and an empty result means not yet named. Names that fit go first,
// so no alias can take one; of "Foo" and "foo" the earlier gets FOO, the later FOO~1.
std::vector<std::string> ShortNames(const std::vector<std::string>& sorted_host_names,
                                    std::map<std::string, std::string>* remembered) {
  std::vector<std::string> names(sorted_host_names.size());
  std::set<std::string> used;
  for (size_t i = 0; i < sorted_host_names.size(); ++i) {
    if (!FitsShortName(sorted_host_names[i])) continue;
    std::string upper = UpperAscii(sorted_host_names[i]);
    if (used.insert(upper).second) names[i] = upper;
  }
  // An alias once given keeps its name, and is not given to another name, while the layer
  // runs: a path a program holds (its current directory, a name it found) stays valid when
  // other entries come and go in the directory.
  if (remembered) {
    std::set<std::string> reserved;
    for (const auto& [host, alias] : *remembered) reserved.insert(alias);
    for (size_t i = 0; i < sorted_host_names.size(); ++i) {
      if (!names[i].empty()) continue;
      auto it = remembered->find(sorted_host_names[i]);
      // A remembered alias that a fitting name now holds is passed over; the last loop then gives
      // a new one and overwrites the map entry.
      if (it != remembered->end() && !used.count(it->second)) {
        names[i] = it->second;
        used.insert(it->second);
      }
    }
    // This must follow the loop above, whose test would otherwise find every remembered alias
    // already used.
    for (const std::string& alias : reserved) used.insert(alias);
  }
  std::map<std::string, unsigned> next_number;  // per alias stem, where counting goes on
  for (size_t i = 0; i < sorted_host_names.size(); ++i) {
    if (!names[i].empty()) continue;
    AliasParts parts = AliasPartsOf(sorted_host_names[i]);
    unsigned& number = next_number[parts.base + "." + parts.ext];
    std::string alias;
    do {
      alias = AliasWithNumber(parts, ++number);
    } while (!used.insert(alias).second);
    names[i] = alias;
    if (remembered) (*remembered)[sorted_host_names[i]] = alias;
  }
  return names;
}

// Without the directory's other names the number is always 1, so ShortNames may answer
// differently.
std::string StandaloneShortName(std::string_view host_name) {
  if (FitsShortName(host_name)) return UpperAscii(host_name);
  return AliasWithNumber(AliasPartsOf(host_name), 1);
}

// Without a dot the extension stays blank, so "*" matches only names that have none, while "*.*"
// matches all.
FcbName PatternOf(std::string_view pattern) {
  FcbName fcb;
  size_t dot = pattern.find('.');
  FillField(pattern.substr(0, dot), fcb.data(), kShortBaseChars);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  FillField(ext, fcb.data() + kShortBaseChars, kShortExtChars);
  return fcb;
}

FcbName EntryOf(std::string_view dos_name) {
  FcbName fcb;
  // Splitting these at their first dot would lose the dots from the base field.
  if (dos_name == "." || dos_name == "..") {
    fcb.fill(kPadding);
    for (size_t i = 0; i < dos_name.size(); ++i) fcb[i] = '.';
    return fcb;
  }
  size_t dot = dos_name.find('.');
  FillField(dos_name.substr(0, dot), fcb.data(), kShortBaseChars);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : dos_name.substr(dot + 1);
  FillField(ext, fcb.data() + kShortBaseChars, kShortExtChars);
  return fcb;
}

bool Matches(const FcbName& pattern, const FcbName& entry) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A "?" also accepts padding, so "A?.TXT" matches A.TXT.
    if (pattern[i] != '?' && pattern[i] != entry[i]) return false;
  }
  return true;
}

}  // namespace qel
