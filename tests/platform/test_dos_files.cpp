// The DOS file services over the host: names and aliases, paths and per-drive directories,
// directory search, buffered handles, the copy-and-replace handle and injected faults.
#include <gtest/gtest.h>

#include <map>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

#include "platform/dos.h"
#include "platform/dos_host_file.h"
#include "platform/dos_file_system.h"
#include "platform/dos_kernel.h"
#include "platform/dos_names.h"
#include "tests/testkit/small_file_system.h"
#include "platform/machine.h"
#include "tests/testkit/scripted_host.h"

namespace qel {
namespace {

using testkit::TempDir;
using testkit::TestMachine;
namespace fs = std::filesystem;

// Drive numbers count from 0 for A:, as SelectDrive and CurrentDrive take them, so D: is 3.
// GetCurrentDirectory counts from 1 and takes 0 for the current drive, which is why the tests ask
// it for kDriveD + 1.
constexpr uint8_t kDriveD = 3;

// Maps D: only. C: still answers in the tests as the host's root directory, so C:\TMP is /tmp,
// unless a configuration gives C: a directory of its own. An empty start means the machine starts
// in root.
MachineConfig WithDrive(const std::string& root, const std::string& start = "") {
  MachineConfig c;
  c.drives = {{'D', root}};
  c.host_directory = start.empty() ? root : start;
  return c;
}

// Folds the error into the text as "error N", so one string comparison covers success and failure.
// The text has neither drive letter nor leading backslash, so a drive's root gives "".
std::string Cwd(Machine& m, uint8_t drive = 0) {
  uint8_t buffer[64];
  // Filled with a byte other than zero, so that the end of the string must come from the call and
  // not from a buffer that happened to be clear.
  std::memset(buffer, 0xEE, sizeof buffer);
  if (uint16_t e = dos::GetCurrentDirectory(m, drive, buffer)) return "error " + std::to_string(e);
  return reinterpret_cast<char*>(buffer);
}

// An empty result can mean a failed open or an empty file; only the error argument tells them
// apart. It holds the open's error alone: a read that fails ends the loop, and what was read
// before it is returned.
std::string ReadAll(Machine& m, const char* path, uint16_t* error = nullptr) {
  auto h = dos::Open(m, path, dos::Access::kRead);
  if (error) *error = h.error;
  if (!h.ok()) return "";
  std::string out;
  char buffer[1024];
  for (;;) {
    auto n = dos::Read(m, h.value, buffer, sizeof buffer);
    if (!n.ok() || n.value == 0) break;
    out.append(buffer, n.value);
  }
  dos::Close(m, h.value);
  return out;
}

// Every entry a search finds: "." and ".." first, as the search gives them, then the rest in
// sorted order (the search itself gives the directory's order, which the host chooses).
std::vector<std::string> FindAll(Machine& m, const char* spec, uint16_t attributes, uint16_t* error = nullptr) {
  uint8_t dta[dos::kDtaBytes + 85] = {};
  // The area is a local array, and the machine goes on pointing at it after the return. A test
  // that searches by itself afterwards must first set an area of its own.
  dos::SetDta(m, dta);
  std::vector<std::string> names;
  uint16_t e = dos::FindFirst(m, spec, attributes);
  if (error) *error = e;
  while (e == 0) {
    names.emplace_back(reinterpret_cast<char*>(dta + dos::kDtaName));
    e = dos::FindNext(m);
  }
  // A search that found something must end with kNoMoreFiles. One that found nothing carries the
  // error of FindFirst, which the caller checks through the error argument.
  if (!names.empty()) {
    EXPECT_EQ(e, dos_error::kNoMoreFiles);
  }
  auto rest = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n != "." && n != ".."; });
  std::sort(rest, names.end());
  return names;
}

TEST(DosNamesTest, ShortNamesAndAliasesFollowTheSortedListing) {
  EXPECT_TRUE(FitsShortName("readme.txt"));
  EXPECT_TRUE(FitsShortName("A-B_C~1.X"));
  // Each name breaks the 8.3 form in its own way: a base over eight characters, a space, two dots,
  // a leading dot, a four-letter extension, a dot with nothing after it, and bytes outside ASCII.
  for (const char* name : {"longfilename.txt", "a b.txt", "x.tar.gz", ".bashrc", "file.html", "end.", "caf\xc3\xa9"}) {
    EXPECT_FALSE(FitsShortName(name)) << name;
  }
  // The list is in byte order, upper case before lower, and the results match it by position. A
  // real LONGFI~1.TXT keeps its name, so the two long names get ~2 and ~3; README.TXT keeps its
  // own and its lower-case twin becomes README~1.TXT. Spaces and all dots but the last are
  // dropped, so "x.tar.gz" becomes XTAR~1.GZ, and the two-byte letter turns into one underscore.
  std::vector<std::string> host = {".bashrc",   "LONGFI~1.TXT",     "README.TXT",        "a b.txt",
                                   "caf\xc3\xa9.txt", "longfilename.txt", "longfilename2.txt", "readme.txt",
                                   "x.tar.gz"};
  std::vector<std::string> expected = {"BASHRC~1",     "LONGFI~1.TXT", "README.TXT",   "AB~1.TXT",    "CAF_~1.TXT",
                                       "LONGFI~2.TXT", "LONGFI~3.TXT", "README~1.TXT", "XTAR~1.GZ"};
  EXPECT_EQ(ShortNames(host), expected);
}

TEST(DosNamesTest, AnAliasOnceGivenStaysWithItsNameWhenTheDirectoryChanges) {
  // The map carries the aliases from one call to the next, so the three listings below act as one
  // directory seen at three moments. Without it each call would number from the sorted list alone.
  std::map<std::string, std::string> remembered;
  EXPECT_EQ(ShortNames({"longname-b.txt"}, &remembered), std::vector<std::string>{"LONGNA~1.TXT"});
  // A name that sorts first arrives: it must not take the alias a program may hold.
  EXPECT_EQ(ShortNames({"longname-a.txt", "longname-b.txt"}, &remembered),
            (std::vector<std::string>{"LONGNA~2.TXT", "LONGNA~1.TXT"}));
  // The first name goes away: its alias is not handed to the other one.
  EXPECT_EQ(ShortNames({"longname-a.txt"}, &remembered), std::vector<std::string>{"LONGNA~2.TXT"});
}

TEST(DosNamesTest, WildcardTable) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README.TXT", true},   {"*.*", "README", true},       {"*", "README", true},
      {"*", "README.TXT", false},    {"*.TXT", "A.TXT", true},      {"*.TXT", "A.TX", false},
      {"READ?.TXT", "READ.TXT", true}, {"READ?.TXT", "READX.TXT", true}, {"READ?.TXT", "READXY.TXT", false},
      {"*.T?", "A.T", true},         {"*.T?", "A.TXT", false},      {"R*X.TXT", "README.TXT", true},
      {"readme.txt", "README.TXT", true}, {"?", "AB", false},       {"????????.???", "LONGFI~1.TXT", true},
      {"*.*", "..", true},           {"*", ".", true},              {"A*.*", "..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(PatternOf(c.pattern), EntryOf(c.name)), c.matches) << c.pattern << " " << c.name;
  }
}

// A drive D: over a temporary directory holding Sub/Deeper, a file and a long-named file.
struct DriveFixture : ::testing::Test {
  TempDir dir;
  // One level below dir, so outside.txt lies just above the drive's root, where a path that
  // climbed out of the drive would find it.
  std::string root = dir.path() + "/drive";
  // Declared after dir and therefore destroyed before it: the machine is gone before the directory
  // object its drive stands on.
  std::unique_ptr<TestMachine> tm;
  Machine& m() { return tm->m(); }
  void SetUp() override {
    fs::create_directories(root + "/Sub/Deeper");
    dir.Write("drive/file.txt", "top");
    dir.Write("drive/Sub/Long File Name.txt", "long");
    dir.Write("outside.txt", "outside");
    tm = std::make_unique<TestMachine>(WithDrive(root));
  }
};

// The start directory can be reached through C: as well, which covers the host's root, yet the
// machine starts on D:, whose root lies nearer to it. The DOS side shows the names in upper case
// while the host path keeps its own case.
TEST_F(DriveFixture, StartsOnTheDriveHoldingTheStartDirectory) {
  TestMachine sub(WithDrive(root, root + "/Sub/Deeper"));
  EXPECT_EQ(dos::CurrentDrive(sub.m()), kDriveD);
  EXPECT_EQ(Cwd(sub.m()), "SUB\\DEEPER");
  EXPECT_EQ(Cwd(sub.m(), 3), "");  // C: keeps its own directory, the root
  EXPECT_EQ(sub.m().files().CurrentHostDirectory(), root + "/Sub/Deeper");
}

TEST_F(DriveFixture, ChangeDirectoryTable) {
  struct Case {
    const char* path;
    uint16_t error;
    const char* cwd_after;  // of drive D
  };
  // The rows run in order on one machine, and each starts where the one before it left D:. After
  // "\\SUB\\DEEPER" a plain ".." gives SUB, and four of them stop at the root without an error. A
  // refused change must leave the directory as it was, so the rows with error 3 repeat the earlier
  // directory.
  const Case cases[] = {
      {"D:\\sub", 0, "SUB"},          {"deeper", 0, "SUB\\DEEPER"},   {"..", 0, "SUB"},
      {"..\\..\\..\\..", 0, ""},      {"/Sub/./Deeper", 0, "SUB\\DEEPER"}, {"\\", 0, ""},
      {"NOPE", 3, ""},                {"FILE.TXT", 3, ""},            {"SUB\\*", 3, ""},
      {"D:SUB", 0, "SUB"},            {"D:..", 0, ""},                {"", 3, ""},
  };
  // SelectDrive returns the number of drive letters, not an error code: 5 here, for A: to E:, and
  // 6 once F: is mapped.
  ASSERT_EQ(dos::SelectDrive(m(), kDriveD), 5);
  for (const Case& c : cases) {
    EXPECT_EQ(dos::ChangeDirectory(m(), c.path), c.error) << c.path;
    EXPECT_EQ(Cwd(m(), kDriveD + 1), c.cwd_after) << c.path;
  }
}

// The current directory belongs to the machine: the process's own working directory never
// moves, so two machines in one process (or a fuzz target's relative paths) keep theirs.
TEST_F(DriveFixture, EachDriveKeepsItsDirectoryAndTheMachineFollowsTheCurrentOne) {
  // Kept to compare at the end: a chdir of the process anywhere below would show as a difference.
  const fs::path process_directory = fs::current_path();
  // A second machine over the same root with another start directory; nothing done to the first
  // one may move it.
  TestMachine other(WithDrive(root, root + "/Sub"));
  ASSERT_EQ(dos::SelectDrive(m(), 2), 5);
  ASSERT_EQ(dos::ChangeDirectory(m(), "C:\\tmp"), 0);
  ASSERT_EQ(dos::ChangeDirectory(m(), "D:\\SUB\\DEEPER"), 0);  // another drive: C stays current
  EXPECT_EQ(dos::CurrentDrive(m()), 2);
  EXPECT_EQ(Cwd(m()), "TMP");
  EXPECT_EQ(Cwd(m(), kDriveD + 1), "SUB\\DEEPER");
  // The host directory follows the current drive only. The change on D: was stored for that drive
  // and shows here once D: is selected.
  EXPECT_EQ(m().files().CurrentHostDirectory(), "/tmp");
  dos::SelectDrive(m(), kDriveD);
  EXPECT_EQ(m().files().CurrentHostDirectory(), root + "/Sub/Deeper");
  // A relative path starts from the directory D: remembered: two steps up from SUB\DEEPER is the
  // root, where the file holds "top".
  EXPECT_EQ(ReadAll(m(), "..\\..\\FILE.TXT"), "top");
  EXPECT_EQ(other.m().files().CurrentHostDirectory(), root + "/Sub");
  EXPECT_EQ(Cwd(other.m()), "SUB");
  EXPECT_EQ(fs::current_path(), process_directory);
  // ".." never climbs above the drive's root, whatever lies beyond it on the host.
  uint16_t error = 0;
  ReadAll(m(), "D:\\..\\..\\OUTSIDE.TXT", &error);
  EXPECT_EQ(error, dos_error::kFileNotFound);
}

TEST_F(DriveFixture, HostPathsBecomeDosPathsAndBack) {
  DosFileSystem& files = m().files();
  // The path lies under both C: and D:; the drive with the nearer root gives the letter. The long
  // component comes out as the alias that a search would show, so the result can be opened again
  // as a DOS path.
  EXPECT_EQ(files.DosPathOfHost(root + "/Sub/Long File Name.txt"), "D:\\SUB\\LONGFI~1.TXT");
  EXPECT_EQ(files.DosPathOfHost(root + "/Sub/../file.txt"), "D:\\FILE.TXT");
  EXPECT_EQ(files.DosPathOfHost("/usr/bin/env"), "C:\\USR\\BIN\\ENV");
  EXPECT_EQ(ReadAll(m(), files.DosPathOfHost(root + "/Sub/Long File Name.txt").c_str()), "long");
  // Following a host directory sets the current drive and that drive's directory in one step,
  // whichever drive was current before. A path that is not a directory is refused with false.
  ASSERT_TRUE(files.FollowHostDirectory(root + "/Sub/Deeper"));
  EXPECT_EQ(dos::CurrentDrive(m()), kDriveD);
  EXPECT_EQ(Cwd(m()), "SUB\\DEEPER");
  EXPECT_EQ(files.CurrentHostDirectory(), root + "/Sub/Deeper");
  EXPECT_FALSE(files.FollowHostDirectory(root + "/file.txt"));

  MachineConfig c_elsewhere;
  // With C: placed on root no drive covers the rest of the host, so a host path outside it has no
  // DOS form and gives an empty string.
  c_elsewhere.drives = {{'C', root}};
  c_elsewhere.host_directory = root;
  TestMachine other(c_elsewhere);
  EXPECT_EQ(other.m().files().DosPathOfHost("/etc/passwd"), "");
  // Outside every drive: the directory gets the first free letter as a drive of its own.
  ASSERT_TRUE(other.m().files().FollowHostDirectory("/etc"));
  EXPECT_EQ(dos::CurrentDrive(other.m()), kDriveD);
  EXPECT_EQ(other.m().files().CurrentHostDirectory(), "/etc");
  // Compares two truths rather than expecting a text, so the check also holds on a host that has
  // no /etc/hostname.
  EXPECT_EQ(ReadAll(other.m(), "D:HOSTNAME").empty(), !fs::exists("/etc/hostname"));
}

// A path with only a drive letter is completed from that drive's current directory, and one with a
// leading backslash from the current drive's root. The host path with forward slashes comes out
// under C: although D: is current. A missing directory on the way is error 3 in both forms.
TEST_F(DriveFixture, TrueNameGivesTheDriveFormOfDosAndHostPaths) {
  struct Case {
    const char* path;
    const char* full;  // or the error as "error N"
  };
  const Case cases[] = {
      {"D:sub\\deeper", "D:\\SUB\\DEEPER"},
      {"\\Sub\\file.txt", "D:\\SUB\\FILE.TXT"},
      {"/usr/bin/env", "C:\\USR\\BIN\\ENV"},
      {"/no/such/dir/x", "error 3"},
      {"D:\\NOPE\\X", "error 3"},
  };
  for (const Case& c : cases) {
    char full[128] = {};
    uint16_t error = dos::TrueName(m(), c.path, full);
    // Error and name go into one string, as in Cwd, so each row needs a single expected value.
    EXPECT_EQ(error ? "error " + std::to_string(error) : std::string(full), c.full) << c.path;
  }
}

TEST_F(DriveFixture, PathsDeeperThanDosAllowsAreRefused) {
  std::string deep = root;
  for (char c = 'A'; c <= 'H'; ++c) deep += "/" + std::string(8, c);  // 8 x 9 characters
  fs::create_directories(deep);
  EXPECT_EQ(dos::ChangeDirectory(m(), "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG"), 0);
  // The parent is accepted and the child refused, so the limit applies to the whole resulting path
  // and not to the argument, which is short here.
  EXPECT_EQ(dos::ChangeDirectory(m(), "D:HHHHHHHH"), dos_error::kPathNotFound);
  // Seven names of eight characters and six backslashes make 7 x 8 + 6 = 62. With its end mark
  // that fits the 64-byte buffer; the eighth name would bring it to 71.
  EXPECT_EQ(Cwd(m(), kDriveD + 1).size(), 62u);
  // A child that ends there is never moved up to an ancestor: the directory becomes the root
  // of the first free letter, and so does a start directory that deep.
  ASSERT_TRUE(m().files().FollowHostDirectory(deep));
  EXPECT_EQ(dos::CurrentDrive(m()), kDriveD + 1);
  EXPECT_EQ(Cwd(m()), "");
  EXPECT_EQ(m().files().CurrentHostDirectory(), deep);
  fs::create_directories(deep + "/inner");
  // Already under the root of E:, so the drive made a moment ago is used again and no further
  // letter is taken.
  ASSERT_TRUE(m().files().FollowHostDirectory(deep + "/inner"));
  EXPECT_EQ(dos::CurrentDrive(m()), kDriveD + 1);
  EXPECT_EQ(Cwd(m()), "INNER");
  // Back where the path is short enough for D:, the mapped drive is used again although E: exists
  // by now.
  ASSERT_TRUE(m().files().FollowHostDirectory(root + "/AAAAAAAA"));
  EXPECT_EQ(dos::CurrentDrive(m()), kDriveD);
  EXPECT_EQ(Cwd(m()), "AAAAAAAA");

  MachineConfig start_deep = WithDrive(root);
  start_deep.host_directory = deep + "/inner";
  TestMachine started(start_deep);
  EXPECT_TRUE(started.m().files().StartRefusal().empty());
  EXPECT_EQ(dos::CurrentDrive(started.m()), kDriveD + 1);
  // Here the start directory itself, not its parent, becomes the root of E:, so the DOS directory
  // is just "E:\\" while the host path has its full depth.
  EXPECT_EQ(started.m().files().CurrentHostDirectory(), deep + "/inner");
  EXPECT_EQ(started.m().files().CurrentDosDirectory(), "E:\\");
}

TEST_F(DriveFixture, UnmappedDrivesAreEmptyBays) {
  std::vector<std::pair<uint8_t, uint16_t>> critical;  // drive, error code
  // A handler on the critical error vector notes each report, with the drive from 0 in AL and the
  // error code in DI, and answers "fail". The DOS call then comes back with an error of its own
  // instead of being tried again.
  m().SetVector(0x24, m().RegisterHandler("test critical", [&](Machine&, Regs& r) {
    critical.push_back({r.al(), r.di});
    r.set_al(kCriticalFail);
  }));
  ASSERT_EQ(dos::SelectDrive(m(), kDriveD), 5);
  // The count comes back as for a good drive, so the return value does not tell that the switch
  // failed; only CurrentDrive shows that D: is still current.
  EXPECT_EQ(dos::SelectDrive(m(), 0), 5);
  EXPECT_EQ(dos::CurrentDrive(m()), kDriveD);
  EXPECT_EQ(Cwd(m(), 1), "error 15");
  EXPECT_EQ(dos::ChangeDirectory(m(), "B:\\"), dos_error::kNotReady);
  EXPECT_EQ(dos::Open(m(), "A:\\X", dos::Access::kRead).error, dos_error::kNotReady);
  EXPECT_EQ(dos::FindFirst(m(), "F:*.*", 0), dos_error::kNotReady);
  // B:, A: and F: in the order of the calls, each with code 2. The query for the current directory
  // of A: above is not among them: it fails with error 15 and raises no critical error.
  EXPECT_EQ(critical, (std::vector<std::pair<uint8_t, uint16_t>>{{1, 2}, {0, 2}, {5, 2}}));

  MachineConfig six = WithDrive(root);
  six.drives.push_back({'F', root + "/Sub"});
  TestMachine with_f(six);
  EXPECT_EQ(dos::SelectDrive(with_f.m(), 5), 6);
  EXPECT_EQ(dos::CurrentDrive(with_f.m()), 5);
}

// Adds a name without an extension, a dot file, and names in upper and mixed case to the root. The
// area dta is used by the tests that walk a search themselves; FindAll brings its own.
struct SearchFixture : DriveFixture {
  uint8_t dta[dos::kDtaBytes] = {};
  void SetUp() override {
    DriveFixture::SetUp();
    dir.Write("drive/noext", "");
    dir.Write("drive/.hidden", "");
    dir.Write("drive/README.TXT", "0123456789");
    dir.Write("drive/Notes.Txt", "");
  }
};

TEST_F(SearchFixture, PatternsAndAttributesSelectEntries) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(FindAll(m(), "D:\\*.*", 0), (Names{"FILE.TXT", "NOEXT", "NOTES.TXT", "README.TXT"}));
  // Attribute 0 gives plain files only. 0x02 adds hidden entries, which a leading dot makes of
  // .hidden, and 0x10 adds directories; 0x12 asks for both.
  EXPECT_EQ(FindAll(m(), "D:\\*.*", 0x12), (Names{"FILE.TXT", "HIDDEN~1", "NOEXT", "NOTES.TXT", "README.TXT", "SUB"}));
  EXPECT_EQ(FindAll(m(), "D:\\*", 0x10), (Names{"NOEXT", "SUB"}));
  // Five question marks take up to five characters: FILE and NOTES match, README with six does
  // not.
  EXPECT_EQ(FindAll(m(), "D:/?????.txt", 0), (Names{"FILE.TXT", "NOTES.TXT"}));
  // Only a subdirectory lists "." and "..": the search of the root above with 0x10 shows neither.
  EXPECT_EQ(FindAll(m(), "D:\\SUB\\*.*", 0x10), (Names{".", "..", "DEEPER", "LONGFI~1.TXT"}));
  EXPECT_EQ(FindAll(m(), "D:\\readme.txt", 0), (Names{"README.TXT"}));
  EXPECT_EQ(FindAll(m(), "D:\\*.*", 0x08), Names{});  // volume labels: none
  uint16_t error = 0;
  FindAll(m(), "D:\\*.BAK", 0x37, &error);
  // A search with no match at all fails in FindFirst with kFileNotFound; kNoMoreFiles is for the
  // end of a search that found something. A missing directory gives the path error instead.
  EXPECT_EQ(error, dos_error::kFileNotFound);
  FindAll(m(), "D:\\NOPE\\*.*", 0, &error);
  EXPECT_EQ(error, dos_error::kPathNotFound);
  EXPECT_EQ(ReadAll(m(), "D:\\SUB\\LONGFI~1.TXT"), "long");
  // The long host name opens the file too, without regard to case, beside its alias.
  EXPECT_EQ(ReadAll(m(), "d:\\sub\\long file name.TXT"), "long");
}

// The DOS names of a directory: twins but for case, a real name with the alias mark and long
// names all get names no other entry has; an alias stays when an entry that sorts before it
// comes later; every name opens its file.
TEST_F(DriveFixture, NamesInADirectoryAreUniqueAndKeepTheirAliases) {
  fs::create_directories(root + "/names");
  dir.Write("drive/names/abc.txt", "lower");
  dir.Write("drive/names/ABC.TXT", "upper");
  dir.Write("drive/names/LONGNA~1.TXT", "real");
  dir.Write("drive/names/longname-b.txt", "b");
  std::vector<std::string> names = FindAll(m(), "D:\\NAMES\\*.*", 0);
  // ABC.TXT is a valid short name as it stands and keeps it, so abc.txt takes an alias. The real
  // LONGNA~1.TXT holds number 1, and longname-b.txt must take 2. The reads below check by content
  // that each name leads to its own file.
  EXPECT_EQ(names, (std::vector<std::string>{"ABC.TXT", "ABC~1.TXT", "LONGNA~1.TXT", "LONGNA~2.TXT"}));
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\ABC.TXT"), "upper");
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\ABC~1.TXT"), "lower");
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\LONGNA~1.TXT"), "real");
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\LONGNA~2.TXT"), "b");
  // A new name that sorts first takes the next number; the old alias stays.
  dir.Write("drive/names/longname-a.txt", "a");
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\LONGNA~2.TXT"), "b");
  EXPECT_EQ(ReadAll(m(), "D:\\NAMES\\LONGNA~3.TXT"), "a");
  // The way from a host path to a DOS path must use the same remembered alias as the search and
  // the open.
  EXPECT_EQ(m().files().DosPathOfHost(root + "/names/longname-a.txt"), "D:\\NAMES\\LONGNA~3.TXT");
}

// A find-next from a copy of the transfer area made earlier in the search goes on from that
// point, though the search reads its directory as it goes.
TEST_F(SearchFixture, AnEarlierCopyOfTheAreaGoesOnFromItsPoint) {
  dos::SetDta(m(), dta);
  std::vector<std::string> in_order;
  ASSERT_EQ(dos::FindFirst(m(), "D:\\*.*", 0), 0);
  in_order.emplace_back(reinterpret_cast<char*>(dta + dos::kDtaName));
  uint8_t copy[dos::kDtaBytes];
  // Taken just after the first entry, so a find-next from this copy must give in_order[1], even
  // though the search itself has run to its end by then.
  std::memcpy(copy, dta, sizeof copy);
  while (dos::FindNext(m()) == 0) in_order.emplace_back(reinterpret_cast<char*>(dta + dos::kDtaName));
  // FILE.TXT, NOEXT, NOTES.TXT and README.TXT; the hidden file and the directory are left out with
  // attribute 0.
  ASSERT_EQ(in_order.size(), 4u);
  std::memcpy(dta, copy, sizeof copy);
  ASSERT_EQ(dos::FindNext(m()), 0);
  EXPECT_EQ(reinterpret_cast<char*>(dta + dos::kDtaName), in_order[1]);
}

TEST_F(SearchFixture, TheTransferAreaGetsTheEntryAndEachAreaItsOwnSearch) {
  std::tm when{};
  when.tm_year = 2020 - 1900;
  when.tm_mon = 4;
  when.tm_mday = 17;
  when.tm_hour = 13;
  when.tm_min = 45;
  when.tm_sec = 30;
  // Lets mktime find out about summer time, so that 13:45:30 is the local time in the host's zone
  // on that day.
  when.tm_isdst = -1;
  struct utimbuf times = {mktime(&when), mktime(&when)};
  ASSERT_EQ(utime((root + "/README.TXT").c_str(), &times), 0);
  chmod((root + "/README.TXT").c_str(), 0444);

  dos::SetDta(m(), dta);
  ASSERT_EQ(dos::FindFirst(m(), "D:\\READ*.*", 0), 0);
  EXPECT_EQ(dta[dos::kDtaAttribute], 0x01);  // no write permission: read-only
  // Stored low byte first: hours from bit 11, minutes from bit 5, then seconds in steps of two.
  // 13:45:30 gives 26624 + 1440 + 15 = 28079.
  EXPECT_EQ(dta[dos::kDtaTime] | dta[dos::kDtaTime + 1] << 8, (13 << 11) | (45 << 5) | 15);
  // Years count from 1980 and months from 1, so May 17, 2020 is 40, 5 and 17. The tm_mon of 4
  // above counts from zero.
  EXPECT_EQ(dta[dos::kDtaDate] | dta[dos::kDtaDate + 1] << 8, (40 << 9) | (5 << 5) | 17);
  EXPECT_EQ(dta[dos::kDtaSize], 10);
  EXPECT_STREQ(reinterpret_cast<char*>(dta + dos::kDtaName), "README.TXT");

  // Two searches in two areas go on independently.
  std::vector<std::string> in_order;
  ASSERT_EQ(dos::FindFirst(m(), "D:\\*.TXT", 0), 0);
  // Starts with e at 0 because FindFirst has already put an entry in the area. The order is the
  // host's, so it is recorded here and compared later instead of being assumed.
  for (uint16_t e = 0; e == 0; e = dos::FindNext(m())) in_order.emplace_back(reinterpret_cast<char*>(dta + dos::kDtaName));
  ASSERT_GE(in_order.size(), 2u);
  uint8_t other[dos::kDtaBytes] = {};
  // Starts the first search again, then opens the second in another area and steps each once. The
  // position must belong to the area: a single shared one would make the first search go on in
  // SUB.
  ASSERT_EQ(dos::FindFirst(m(), "D:\\*.TXT", 0), 0);
  dos::SetDta(m(), other);
  ASSERT_EQ(dos::FindFirst(m(), "D:\\SUB\\*.*", 0x10), 0);
  dos::SetDta(m(), dta);
  ASSERT_EQ(dos::FindNext(m()), 0);
  EXPECT_EQ(reinterpret_cast<char*>(dta + dos::kDtaName), in_order[1]);
  dos::SetDta(m(), other);
  ASSERT_EQ(dos::FindNext(m()), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(other + dos::kDtaName), "..");
}

// Runs random reads, writes and seeks on the handle and on a string that stands for the file, and
// compares count, bytes and position after each step. The fixed seed makes a failing step number
// repeatable.
TEST_F(DriveFixture, BufferedHandleFollowsAPlainFileThroughMixedCalls) {
  std::mt19937 rng(12345);
  std::string model(3 * 1024 * 1024 + 777, '\0');
  for (char& c : model) c = static_cast<char>(rng());
  dir.Write("drive/DATA.BIN", model);
  auto h = dos::Open(m(), "D:\\DATA.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  int64_t pos = 0;
  std::vector<char> buffer(65535);
  for (int step = 0; step < 5000; ++step) {
    unsigned op = rng() % 10;
    if (op < 4) {
      // One read in eight asks for 65535 bytes, the most a 16-bit count can hold; the others stay
      // below 3000.
      uint16_t n = static_cast<uint16_t>(rng() % 8 == 0 ? 65535 : rng() % 3000);
      auto r = dos::Read(m(), h.value, buffer.data(), n);
      ASSERT_TRUE(r.ok()) << step;
      // A seek may have left the position beyond the end, where a read gives zero bytes and no
      // error.
      size_t expect = pos < static_cast<int64_t>(model.size()) ? std::min<size_t>(n, model.size() - pos) : 0;
      ASSERT_EQ(r.value, expect) << step;
      ASSERT_EQ(std::memcmp(buffer.data(), model.data() + pos, expect), 0) << step;
      pos += static_cast<int64_t>(expect);
    } else if (op < 7) {
      uint16_t n = static_cast<uint16_t>(rng() % 3000 + 1);
      for (uint16_t i = 0; i < n; ++i) buffer[i] = static_cast<char>(rng());
      auto w = dos::Write(m(), h.value, buffer.data(), n);
      ASSERT_TRUE(w.ok()) << step;
      ASSERT_EQ(w.value, n) << step;
      // A write beyond the end leaves a gap that must read as zeros, so the string grows with
      // zeros before the bytes are placed.
      if (pos + n > static_cast<int64_t>(model.size())) model.resize(pos + n, '\0');
      model.replace(pos, n, buffer.data(), n);
      pos += n;
    } else {
      auto from = static_cast<dos::SeekFrom>(rng() % 3);
      int64_t base = from == dos::SeekFrom::kStart ? 0 : from == dos::SeekFrom::kCurrent ? pos : model.size();
      // From the start the target can lie up to 4999 bytes beyond the end; from the other two
      // bases the offset runs from -6000 to 2999, leaning backwards.
      int64_t offset = from == dos::SeekFrom::kStart ? rng() % (model.size() + 5000)
                                                     : static_cast<int64_t>(rng() % 9000) - 6000;
      // DOS refuses a position before the start, so the offset is cut to land on 0: at position
      // 100, an offset of -6000 becomes -100.
      if (base + offset < 0) offset = -base;
      auto r = dos::Seek(m(), h.value, from, static_cast<int32_t>(offset));
      ASSERT_TRUE(r.ok()) << step;
      pos = base + offset;
      ASSERT_EQ(r.value, pos) << step;
    }
  }
  ASSERT_EQ(dos::Close(m(), h.value), 0);
  // Read from the host after the close, so bytes still held back by the handle must have been
  // written out by then. The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print
  // megabytes on a mismatch.
  EXPECT_TRUE(dir.Read("drive/DATA.BIN") == model);
}

// Host faults beneath DOS calls that work: a close that the host refuses after the handle
// wrote is a write fault (the host lost what it took), one after reads only is not; a disk
// with room for a few bytes gives a short count at the write that grows the file, as DOS
// reports a full disk, and the bytes that fitted are in the file.
TEST_F(DriveFixture, HostFaultsUnderTheHandleReachTheProgram) {
  dir.Write("drive/DATA.TXT", "0123456789");
  // A reference into the host, so setting a field takes effect at once, and assigning a new plan
  // further down clears the close error before the next part.
  testkit::HostFaultPlan& faults = tm->host.Files().Faults();
  faults.close_error = EIO;
  auto read_only = dos::Open(m(), "D:\\DATA.TXT", dos::Access::kRead);
  ASSERT_TRUE(read_only.ok());
  char buffer[4];
  ASSERT_TRUE(dos::Read(m(), read_only.value, buffer, sizeof buffer).ok());
  EXPECT_EQ(dos::Close(m(), read_only.value), 0);
  auto h = dos::Open(m(), "D:\\DATA.TXT", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(dos::Write(m(), h.value, "ab", 2).value, 2);
  EXPECT_EQ(dos::Close(m(), h.value), dos_error::kWriteFault);
  EXPECT_EQ(tm->host.Files().ClosesRefused(), 1);

  faults = testkit::HostFaultPlan{};
  faults.room_bytes = 3;
  h = dos::Open(m(), "D:\\DATA.TXT", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(dos::Seek(m(), h.value, dos::SeekFrom::kEnd, 0).ok());
  auto w = dos::Write(m(), h.value, "WXYZ!", 5);
  ASSERT_TRUE(w.ok());
  // Three of five bytes fit. The short count is the whole report: the call itself succeeds, and so
  // does the next one, with a count of 0.
  EXPECT_EQ(w.value, 3);
  EXPECT_EQ(dos::Write(m(), h.value, "!", 1).value, 0);
  EXPECT_EQ(dos::Close(m(), h.value), 0);
  EXPECT_EQ(dir.Read("drive/DATA.TXT"), "ab23456789WXY");
}

TEST_F(DriveFixture, ReadModifyWriteInPlaceCostsADiskCallEachWayPerWindow) {
  constexpr size_t kMegabytes = 4;
  dir.Write("drive/BIG.BIN", std::string(kMegabytes << 20, 'a'));
  int disk_calls = 0;
  // Fetched before the new handler is installed; the handler passes each call on to it, and the
  // disk goes on working while the calls are counted.
  FarPtr bios_disk = m().GetVector(0x13);
  m().SetVector(0x13, m().RegisterHandler("count disk calls", [&](Machine& mm, Regs& r) {
    ++disk_calls;
    mm.CallFar(bios_disk, r);
  }));
  auto h = dos::Open(m(), "D:\\BIG.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  char block[1024];
  for (;;) {
    auto n = dos::Read(m(), h.value, block, sizeof block);
    ASSERT_TRUE(n.ok());
    if (n.value == 0) break;
    // Steps back over the block just read so the write lands on it. The count is widened to int
    // before the minus, so 1024 gives -1024.
    ASSERT_TRUE(dos::Seek(m(), h.value, dos::SeekFrom::kCurrent, -n.value).ok());
    std::memset(block, 'b', n.value);
    ASSERT_EQ(dos::Write(m(), h.value, block, n.value).value, n.value);
  }
  ASSERT_EQ(dos::Close(m(), h.value), 0);
  constexpr size_t kWindows = (kMegabytes << 20) / HostFile::kWindowBytes;
  // The loop makes 4096 rounds of read, seek and write for the 4 megabytes. The bound depends on
  // the number of windows, so it fails if single DOS calls reach the disk. The 4 leaves room for a
  // few extra calls.
  EXPECT_LE(disk_calls, static_cast<int>(2 * kWindows + 4));  // a read and a write per window
  EXPECT_TRUE(dir.Read("drive/BIG.BIN") == std::string(kMegabytes << 20, 'b'));
}

// Only the bytes the program wrote go back to the host: bytes between two writes that the
// host changed meanwhile keep the host's value.
TEST_F(DriveFixture, WriteBehindWritesBackOnlyTheProgramsBytes) {
  dir.Write("drive/RUNS.BIN", std::string(8192, 'o'));
  auto h = dos::Open(m(), "D:\\RUNS.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  char block[16];
  ASSERT_EQ(dos::Read(m(), h.value, block, sizeof block).value, 16);  // the window holds the file
  dir.Write("drive/RUNS.BIN", std::string(8192, 'h'));                 // the host's new bytes
  ASSERT_TRUE(dos::Seek(m(), h.value, dos::SeekFrom::kStart, 0).ok());
  ASSERT_EQ(dos::Write(m(), h.value, "AB", 2).value, 2);
  ASSERT_TRUE(dos::Seek(m(), h.value, dos::SeekFrom::kStart, 5000).ok());
  ASSERT_EQ(dos::Write(m(), h.value, "CD", 2).value, 2);
  ASSERT_EQ(dos::Close(m(), h.value), 0);
  // Writing back one stretch from offset 0 to 5001 would put the old 'o' bytes over the host's 'h'
  // bytes in between; only the two pairs may change.
  std::string expected(8192, 'h');
  expected.replace(0, 2, "AB");
  expected.replace(5000, 2, "CD");
  EXPECT_TRUE(dir.Read("drive/RUNS.BIN") == expected);
}

// A read that must move the window while the program's bytes cannot reach a full disk: the
// read is served, and the write after it (and the close) report the write error.
TEST(WriteBehind, AFailedWriteBackMetInAReadIsReportedAtTheNextWrite) {
  TempDir dir;
  // In this test fs is the small file system object, which hides the namespace alias of the same
  // name.
  testkit::SmallFileSystem fs(dir.File("small"), 1 << 20);
  if (!fs.Mounted()) GTEST_SKIP() << fs.SkipReason();
  {
    int fd = open(dir.File("small/HOLE.BIN").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "head", 4, 0), 4);
    // The file is twice as large as the disk, which works because a hole takes no blocks. It must
    // exist before Fill: the later write into the hole then needs a block that the disk no longer
    // has.
    ASSERT_EQ(ftruncate(fd, 2 << 20), 0);  // a hole of two megabytes after the head
    close(fd);
  }
  fs.Fill();
  TestMachine tm(WithDrive(fs.path()));
  Machine& m = tm.m();
  auto h = dos::Open(m, "D:\\HOLE.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(dos::Seek(m, h.value, dos::SeekFrom::kStart, 1 << 20).ok());
  ASSERT_EQ(dos::Write(m, h.value, "xy", 2).value, 2);  // into the hole: held in the window
  // Moving a megabyte away makes the next read need another window, which forces the two held
  // bytes out to the full disk.
  ASSERT_TRUE(dos::Seek(m, h.value, dos::SeekFrom::kStart, 0).ok());
  char head[4] = {};
  auto got = dos::Read(m, h.value, head, sizeof head);
  ASSERT_TRUE(got.ok()) << got.error;
  EXPECT_EQ(std::string(head, 4), "head");
  // The error of the failed write-back is kept for the next write, though these two bytes fall on
  // "head", which already has its block. The close reports it again.
  EXPECT_EQ(dos::Write(m, h.value, "HE", 2).error, dos_error::kWriteFault);
  EXPECT_EQ(dos::Close(m, h.value), dos_error::kWriteFault);
}

TEST_F(DriveFixture, HandleErrorsTable) {
  auto file = dos::Open(m(), "D:\\FILE.TXT", dos::Access::kRead);
  ASSERT_TRUE(file.ok());
  // Handles 0 to 4 are open from the start, so the first file gets 5.
  EXPECT_EQ(file.value, 5);
  char byte = 'x';
  EXPECT_EQ(dos::Write(m(), file.value, &byte, 1).error, dos_error::kAccessDenied);
  EXPECT_EQ(dos::Seek(m(), file.value, dos::SeekFrom::kCurrent, -1).error, 25);
  EXPECT_EQ(dos::Read(m(), file.value, &byte, 1).value, 1);  // the refused seek moved nothing
  EXPECT_EQ(byte, 't');
  EXPECT_EQ(dos::Read(m(), 19, &byte, 1).error, dos_error::kInvalidHandle);
  EXPECT_EQ(dos::Close(m(), 19), dos_error::kInvalidHandle);
  struct Case {
    const char* path;
    dos::Access access;
    uint16_t error;
  };
  // A directory and a device are refused as access denied. A missing last name is a file error, a
  // missing or non-directory step before it a path error, and a wildcard names no file.
  const Case cases[] = {
      {"D:\\SUB", dos::Access::kRead, dos_error::kAccessDenied},
      {"D:\\NOPE.TXT", dos::Access::kRead, dos_error::kFileNotFound},
      {"D:\\NOPE\\FILE.TXT", dos::Access::kRead, dos_error::kPathNotFound},
      {"D:\\FILE.TXT\\X", dos::Access::kRead, dos_error::kPathNotFound},
      {"D:\\*.TXT", dos::Access::kRead, dos_error::kFileNotFound},
      {"C:\\dev\\null", dos::Access::kReadWrite, dos_error::kAccessDenied},
  };
  for (const Case& c : cases) EXPECT_EQ(dos::Open(m(), c.path, c.access).error, c.error) << c.path;
  std::vector<uint16_t> handles;
  for (;;) {
    auto h = dos::Open(m(), "D:\\FILE.TXT", dos::Access::kRead);
    if (!h.ok()) {
      EXPECT_EQ(h.error, dos_error::kTooManyOpenFiles);
      break;
    }
    handles.push_back(h.value);
  }
  // The table has 20 handles: 20 less the 5 standard ones and the one held in file leaves 14. The
  // failed seek and opens above must not have used any up.
  EXPECT_EQ(handles.size(), 14u);  // 5 to 19, one already open
  m().files().CloseAll();
  // CloseAll also closed the handle opened first, so closing it now is an error.
  EXPECT_EQ(dos::Close(m(), file.value), dos_error::kInvalidHandle);
}

TEST_F(DriveFixture, AFullDiskGivesAShortWriteWithoutError) {
  dir.Write("drive/GROW.BIN", std::string(1000, 'g'));
  auto h = dos::Open(m(), "D:\\GROW.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  ASSERT_TRUE(dos::Seek(m(), h.value, dos::SeekFrom::kEnd, 0).ok());
  char block[1024];
  std::memset(block, 'n', sizeof block);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Passing the file size limit raises SIGXFSZ, which would end the test process; when it is
  // ignored, the host's write just fails or comes up short.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = {1500, saved.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  auto first = dos::Write(m(), h.value, block, sizeof block);
  auto second = dos::Write(m(), h.value, block, 10);
  // The limit holds for the whole process, so it is lifted before any result is checked or
  // reported.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_TRUE(first.ok());
  // The file has 1000 bytes and the limit is 1500, so 500 of the 1024 bytes fit.
  EXPECT_EQ(first.value, 500);
  EXPECT_TRUE(second.ok());
  EXPECT_EQ(second.value, 0);
  EXPECT_EQ(dos::Close(m(), h.value), 0);
  EXPECT_EQ(dir.Read("drive/GROW.BIN"), std::string(1000, 'g') + std::string(500, 'n'));
}

TEST_F(DriveFixture, InjectedFaultsFailTheCallAndChangeNothing) {
  dir.Write("drive/DATA.BIN", std::string(4096, 'd'));
  FaultPlan& f = tm->host.Faults();
  f.open_error = dos_error::kAccessDenied;
  // Limits the open fault to paths holding this text, so FILE.TXT still opens while the fault is
  // set. Setting an error field to 0 switches its fault off.
  f.open_match = "DATA";
  EXPECT_EQ(dos::Open(m(), "D:\\DATA.BIN", dos::Access::kRead).error, dos_error::kAccessDenied);
  EXPECT_EQ(ReadAll(m(), "D:\\FILE.TXT"), "top");
  f.open_error = 0;

  auto h = dos::Open(m(), "D:\\DATA.BIN", dos::Access::kReadWrite);
  ASSERT_TRUE(h.ok());
  char block[1024];
  f.read_error = dos_error::kReadFault;
  // Two reads pass and the third fails. The write fault below counts the same way: one write
  // passes and the second fails.
  f.reads_before_read_error = 2;
  EXPECT_TRUE(dos::Read(m(), h.value, block, sizeof block).ok());
  EXPECT_TRUE(dos::Read(m(), h.value, block, sizeof block).ok());
  EXPECT_EQ(dos::Read(m(), h.value, block, sizeof block).error, dos_error::kReadFault);
  f.read_error = 0;
  f.write_error = dos_error::kWriteFault;
  f.writes_before_write_error = 1;
  std::memset(block, 'W', sizeof block);
  EXPECT_TRUE(dos::Write(m(), h.value, block, sizeof block).ok());
  EXPECT_EQ(dos::Write(m(), h.value, block, sizeof block).error, dos_error::kWriteFault);
  f.write_error = 0;
  f.seek_error = 25;
  EXPECT_EQ(dos::Seek(m(), h.value, dos::SeekFrom::kStart, 0).error, 25);
  f.seek_error = 0;
  // Two good reads and one good write of 1024 bytes make 3072. The failed read, write and seek
  // moved nothing, which also fixes where the 'W' block lies in the file.
  EXPECT_EQ(dos::Seek(m(), h.value, dos::SeekFrom::kCurrent, 0).value, 3072u);
  ASSERT_EQ(dos::Close(m(), h.value), 0);
  EXPECT_EQ(dir.Read("drive/DATA.BIN"), std::string(2048, 'd') + std::string(1024, 'W') + std::string(1024, 'd'));

  f.chdir_error = dos_error::kPathNotFound;
  EXPECT_EQ(dos::ChangeDirectory(m(), "D:\\SUB"), dos_error::kPathNotFound);
  f.chdir_error = 0;
  EXPECT_EQ(Cwd(m(), kDriveD + 1), "");
  f.getcwd_error = dos_error::kInvalidDrive;
  EXPECT_EQ(Cwd(m()), "error 15");
  f.getcwd_error = 0;
  f.find_error = dos_error::kNoMoreFiles;
  EXPECT_EQ(dos::FindFirst(m(), "D:\\*.*", 0), dos_error::kNoMoreFiles);
}

TEST(DosConsoleHandleTest, StandardHandlesReachTheConsoleAndTheKeyboard) {
  TestMachine tm;
  Machine& m = tm.m();
  ASSERT_EQ(dos::Write(m, 1, "hello", 5).value, 5);
  EXPECT_NE(testkit::ScreenText(m).find("hello"), std::string::npos);
  // All keys are queued before the read, which takes a whole line up to Enter. Backspace edits the
  // line before the program sees it, so "ab", Backspace and "c" give "ac".
  tm.host.FeedText("ab");
  tm.host.FeedKeyWord(0x0E08);  // Backspace
  tm.host.FeedText("c");
  tm.host.FeedKeyWord(0x1C0D);  // Enter
  char line[16] = {};
  // Asks for fewer bytes than the line has; the rest, the carriage return and line feed, must wait
  // for the next read.
  ASSERT_EQ(dos::Read(m, 0, line, 2).value, 2);
  EXPECT_EQ(std::string(line, 2), "ac");
  ASSERT_EQ(dos::Read(m, 0, line, sizeof line).value, 2);
  EXPECT_EQ(std::string(line, 2), "\r\n");
}

// The program's own file, as the shell's settings save rewrites it.
struct ProgramFileFixture : DriveFixture {
  // The last eight bytes are the part that Rewrite changes; the rest must come through the copy
  // unchanged.
  std::string original = "MZ" + std::string(20000, 'x') + "SETTINGS";
  std::string program;
  // A second machine, told that QELSHELL is the program it runs. The tests below use this one, not
  // the fixture's first machine.
  std::unique_ptr<TestMachine> running;
  void SetUp() override {
    DriveFixture::SetUp();
    program = root + "/QELSHELL";
    dir.Write("drive/QELSHELL", original);
    // An unusual mode, so that a replaced file with default permissions would be noticed.
    chmod(program.c_str(), 0751);
    MachineConfig c = WithDrive(root);
    c.program_host_path = program;
    running = std::make_unique<TestMachine>(c);
  }
  // Rewrites the last eight bytes through DOS and reads them back; leaves the handle open.
  uint16_t Rewrite(Machine& mm, const char* text = "CHANGED!") {
    auto h = dos::Open(mm, "D:\\QELSHELL", dos::Access::kReadWrite);
    EXPECT_TRUE(h.ok());
    dos::Seek(mm, h.value, dos::SeekFrom::kEnd, -8);
    EXPECT_EQ(dos::Write(mm, h.value, text, 8).value, 8);
    char back[8];
    dos::Seek(mm, h.value, dos::SeekFrom::kCurrent, -8);
    EXPECT_EQ(dos::Read(mm, h.value, back, 8).value, 8);
    EXPECT_EQ(std::string(back, 8), text);
    return h.value;
  }
  // Lists the directory as the host sees it, so a working copy left behind would appear under
  // whatever name it has.
  std::vector<std::string> HostEntries() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ProgramFileFixture, TheProgramsOwnFileIsReplacedWholeAtClose) {
  Machine& mm = running->m();
  struct stat before, after;
  stat(program.c_str(), &before);
  uint16_t h = Rewrite(mm);
  EXPECT_EQ(dir.Read("drive/QELSHELL"), original);  // untouched while the handle is open
  // The mask 0x37 takes in hidden and system entries and directories, so the program cannot see a
  // working copy in any search while the handle is open.
  EXPECT_EQ(FindAll(mm, "D:\\*.*", 0x37), (std::vector<std::string>{"FILE.TXT", "QELSHELL", "SUB"}));
  ASSERT_EQ(dos::Close(mm, h), 0);
  EXPECT_EQ(dir.Read("drive/QELSHELL"), original.substr(0, original.size() - 8) + "CHANGED!");
  stat(program.c_str(), &after);
  // A new inode shows that another file took the name and that the old one was not written in
  // place; mode, owner and group must be carried over to it.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(HostEntries(), (std::vector<std::string>{"QELSHELL", "Sub", "file.txt"}));
}

TEST_F(ProgramFileFixture, AProgramEndingWithoutCloseReplacesButACrashDoesNot) {
  pid_t pid = fork();
  if (pid == 0) {
    Rewrite(running->m());
    // _exit runs no destructors, so neither a close nor a teardown takes place in the child, as in
    // a crash. Its machine is a copy made by fork, and the parent's has no handle open.
    _exit(0);  // dies with the handle open
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(dir.Read("drive/QELSHELL"), original);
  EXPECT_EQ(HostEntries(), (std::vector<std::string>{"QELSHELL", "Sub", "file.txt"}));
  EXPECT_EQ(FindAll(running->m(), "D:\\*.*", 0x37), (std::vector<std::string>{"FILE.TXT", "QELSHELL", "SUB"}));

  Rewrite(running->m());
  running->m().files().CloseAll();  // as DOS closes what a program leaves open when it ends
  EXPECT_EQ(dir.Read("drive/QELSHELL"), original.substr(0, original.size() - 8) + "CHANGED!");

  Rewrite(running->m(), "ABANDON!");
  running.reset();  // the machine torn down with the handle open: no replacing
  // Still the text of the earlier CloseAll: "ABANDON!" was dropped with the machine, and no
  // working copy stays in the directory.
  EXPECT_EQ(dir.Read("drive/QELSHELL"), original.substr(0, original.size() - 8) + "CHANGED!");
  EXPECT_EQ(HostEntries(), (std::vector<std::string>{"QELSHELL", "Sub", "file.txt"}));
}

TEST_F(DriveFixture, AFileBeingRunIsRewrittenThroughACopy) {
  std::string path = root + "/RUNNING";
  fs::copy_file("/bin/sleep", path);
  pid_t child = fork();
  if (child == 0) {
    execl(path.c_str(), "RUNNING", "30", static_cast<char*>(nullptr));
    _exit(127);
  }
  bool busy = false;  // the host refuses to open it for writing once it runs
  // Until the child has reached execl the file can still be opened for writing, so this tries up
  // to 200 times, 10 ms apart, about two seconds in all.
  for (int i = 0; i < 200 && !busy; ++i) {
    int fd = open(path.c_str(), O_WRONLY);
    busy = fd < 0 && errno == ETXTBSY;
    if (fd >= 0) close(fd);
    if (!busy) usleep(10'000);
  }
  // The child is ended and waited for before the skip, so no process stays behind in the temporary
  // directory.
  if (!busy) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    GTEST_SKIP() << "this host lets a running file be opened for writing";
  }
  // The host has just refused this same open with ETXTBSY, so success here means that the writes
  // go to a copy. The close puts it in place while the child is still running.
  auto h = dos::Open(m(), "D:\\RUNNING", dos::Access::kWrite);
  ASSERT_TRUE(h.ok()) << h.error;
  EXPECT_EQ(dos::Write(m(), h.value, "XY", 2).value, 2);
  EXPECT_EQ(dos::Close(m(), h.value), 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(dir.Read("drive/RUNNING").substr(0, 2), "XY");
}

}  // namespace
}  // namespace qel
