#include "platform/dos_names.h"

#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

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

void GiveShortNames(const ShortNameSource& source, const std::function<void(size_t, std::string_view)>& give) {
  // The names taken, by a hash of each: two names with the same hash count as one, which at
  // worst skips an alias number, and keeps the memory at a word a name.
  std::unordered_set<size_t> used;
  const std::hash<std::string_view> hash;
  used.reserve(source.count);
  std::vector<bool> named(source.count, false);
  for (size_t i = 0; i < source.count; ++i) {
    std::string_view host = source.name_at(i);
    if (!FitsShortName(host)) continue;
    std::string upper = UpperAscii(host);
    if (used.insert(hash(upper)).second) {
      give(i, upper);
      named[i] = true;
    }
  }
  // An alias once given keeps its name, and is not given to another name, while the layer
  // runs: a path a program holds (its current directory, a name it found) stays valid when
  // other entries come and go in the directory.
  if (source.remembered) {
    std::vector<size_t> reserved;
    source.each_remembered([&](std::string_view alias) { reserved.push_back(hash(alias)); });
    for (size_t i = 0; i < source.count; ++i) {
      if (named[i]) continue;
      std::string_view alias = source.remembered(source.name_at(i));
      if (!alias.empty() && !used.count(hash(alias))) {
        give(i, alias);
        named[i] = true;
        used.insert(hash(alias));
      }
    }
    used.insert(reserved.begin(), reserved.end());
  }
  std::unordered_map<std::string, unsigned> next_number;  // per alias stem, where counting goes on
  for (size_t i = 0; i < source.count; ++i) {
    if (named[i]) continue;
    AliasParts parts = AliasPartsOf(source.name_at(i));
    unsigned& number = next_number[parts.base + "." + parts.ext];
    std::string alias;
    do {
      alias = AliasWithNumber(parts, ++number);
    } while (!used.insert(hash(alias)).second);
    give(i, alias);
  }
}

std::vector<std::string> ShortNames(const std::vector<std::string>& sorted_host_names,
                                    std::map<std::string, std::string>* remembered) {
  std::vector<std::string> names(sorted_host_names.size());
  ShortNameSource source;
  source.count = sorted_host_names.size();
  source.name_at = [&](size_t i) -> std::string_view { return sorted_host_names[i]; };
  if (remembered) {
    source.remembered = [&](std::string_view host) -> std::string_view {
      auto it = remembered->find(std::string(host));
      return it == remembered->end() ? std::string_view() : std::string_view(it->second);
    };
    source.each_remembered = [&](const std::function<void(std::string_view)>& take) {
      for (const auto& [host, alias] : *remembered) take(alias);
    };
  }
  GiveShortNames(source, [&](size_t i, std::string_view name) { names[i] = name; });
  if (remembered) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (!FitsShortName(sorted_host_names[i]) || names[i] != UpperAscii(sorted_host_names[i])) {
        (*remembered)[sorted_host_names[i]] = names[i];
      }
    }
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
