// Files of the DOS current directory over a host folder: names, aliases, creating, searching.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/testing.h"

namespace {

using vpc::testing::program_with;
using vpc::testing::run_program;
using vpc::testing::TempDir;

// A file name the program is given, and what it found or did.
struct Listing {
  std::string pattern;
  std::vector<std::string> names;
};

int list_program(Listing& l) {
  pc::FindRecord record{};
  pc::dos_set_dta(&record);
  for (bool ok = pc::dos_find_first(l.pattern, 0); ok; ok = pc::dos_find_next())
    l.names.emplace_back(record.name);
  return 0;
}

std::vector<std::string> host_order(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  return names;
}

TEST(FindFiles, OrdinaryFilesInDirectoryOrderWithAliases) {
  TempDir dir;
  for (const char* name : {"ONE.ANS", "two.ans", "A long name.ans", "A long net.ans", ".hidden.ans",
                           "note.txt", "Überblick.ANS", "café menu.ans", "naïve€.ans"})
    dir.write(name, "x");
  std::filesystem::create_directory(dir.path() / "SUB.ANS");
  Listing listing{"*.ANS", {}};
  run_program({{"T.EXE", program_with(&list_program, listing)}}, "T.EXE", "", dir.str());
  // Aliases go by sorted host name; the listing follows the order the folder gives.
  std::map<std::string, std::string> dos_of = {{"ONE.ANS", "ONE.ANS"},
                                               {"two.ans", "TWO.ANS"},
                                               {"A long name.ans", "ALONGN~1.ANS"},
                                               {"A long net.ans", "ALONGN~2.ANS"},
                                               // Code page 437's letters stay, upper-cased as DOS
                                               // does; what it lacks (the euro sign) becomes '_'.
                                               {"Überblick.ANS",
                                                "\x9A"
                                                "BERBL~1.ANS"},
                                               {"café menu.ans", "CAFEME~1.ANS"},
                                               {"naïve€.ans", "NAIVE_~1.ANS"}};
  std::vector<std::string> expected;
  for (const auto& host : host_order(dir))
    if (dos_of.count(host)) expected.push_back(dos_of[host]);
  EXPECT_EQ(listing.names, expected);
}

struct Opened {
  std::string name;
  std::string read_back;
};

int open_alias_program(Opened& o) {
  const int h = pc::dos_open(o.name, 0);
  char buf[64] = {};
  if (h >= 0) o.read_back.assign(buf, static_cast<std::size_t>(pc::dos_read(h, buf, sizeof buf)));
  pc::dos_close(h);
  return 0;
}

TEST(FindFiles, AliasOpensTheRightFile) {
  TempDir dir;
  dir.write("A long name.ans", "first");
  dir.write("A long net.ans", "second");
  Opened opened{"alongn~2.ans", {}};
  run_program({{"T.EXE", program_with(&open_alias_program, opened)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(opened.read_back, "second");
}

// What creating the file gave: the handle or minus the error, then 1 when it closed.
struct Created {
  std::string name;
  std::vector<int> results;
};

int create_program(Created& c) {
  const int h = pc::dos_create(c.name);
  c.results.push_back(h);
  if (h >= 0) {
    pc::dos_write(h, "data\r\n", 6);
    c.results.push_back(pc::dos_close(h) ? 1 : 0);
  }
  return 0;
}

TEST(CreateFile, RefusedNamesWriteNothingAnywhere) {
  const char* refused[] = {"CON",    "nul.app", "LPT1.TXT",        "COM3",    "A/B.APP", "AB.C.APP",
                           "",       ".APP",    "TOOLONGNAME.APP", "A*B.APP", "A?.APP",  "my app.app",
                           "X.ABCD", "AUX",     "D:X.APP"};
  for (const char* name : refused) {
    TempDir dir;
    Created created{name, {}};
    run_program({{"T.EXE", program_with(&create_program, created)}}, "T.EXE", "", dir.str());
    ASSERT_EQ(created.results.size(), 1u) << name;
    EXPECT_LT(created.results[0], 0) << name;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "X.APP")) << name;
  }
}

// A path reaches no further than the root: a .. above it stays there.
TEST(CreateFile, PathsPastTheRootLandInTheRoot) {
  for (const char* name : {"C:X.APP", "..\\X.APP", "../X.APP", "\\..\\..\\X.APP", "C:\\SUB\\..\\..\\X.APP"}) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "SUB");
    Created created{name, {}};
    run_program({{"T.EXE", program_with(&create_program, created)}}, "T.EXE", "", dir.str());
    ASSERT_FALSE(created.results.empty()) << name;
    EXPECT_GE(created.results[0], 0) << name;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "X.APP")) << name;
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "X.APP")) << name;
  }
}

TEST(CreateFile, CreatesReplacesAndRespectsReadOnly) {
  TempDir dir;
  Created created{"my_app.app", {}};
  run_program({{"T.EXE", program_with(&create_program, created)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(dir.read("MY_APP.APP"), "data\r\n");
  dir.write("MY_APP.APP", "old contents that are longer");
  run_program({{"T.EXE", program_with(&create_program, created)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(dir.read("MY_APP.APP"), "data\r\n");
  EXPECT_EQ(host_order(dir), std::vector<std::string>{"MY_APP.APP"});

  dir.write("LOCKED.APP", "keep");
  ::chmod((dir.path() / "LOCKED.APP").c_str(), 0444);
  Created locked{"LOCKED.APP", {}};
  run_program({{"T.EXE", program_with(&create_program, locked)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(locked.results, std::vector<int>{-pc::kDosAccessDenied});
  EXPECT_EQ(dir.read("LOCKED.APP"), "keep");
}

int unfinished_program(std::string_view) {
  const int h = pc::dos_create("HALF.APP");
  pc::dos_write(h, "partial", 7);
  pc::busy_loop(10'000'000);  // the machine is stopped while the file is open
  return 0;
}

TEST(CreateFile, StoppedMidWriteLeavesNoHalfFile) {
  TempDir dir;
  dir.write("HALF.APP", "previous");
  auto run = run_program({{"T.EXE", &unfinished_program}}, "T.EXE", "", dir.str(), vpc::kSecond);
  EXPECT_EQ(run.result.ended, vpc::Ended::stop);
  run.machine.reset();
  EXPECT_EQ(dir.read("HALF.APP"), "previous");
  EXPECT_EQ(host_order(dir), std::vector<std::string>{"HALF.APP"});
}

// Names in the folder that someone else planted before the program saves: links to a file outside
// it, under the names earlier versions gave their temporary files and under the file's own name.
TEST(CreateFile, PlantedLinksAreNeverFollowed) {
  TempDir outside, dir;
  outside.write("victim", "untouched");
  const auto victim = outside.path() / "victim";
  for (int n = 1; n <= 4; ++n)
    std::filesystem::create_symlink(victim, dir.path() / (".dos-create-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(n) + ".tmp"));
  std::filesystem::create_symlink(victim, dir.path() / "MY_APP.APP");
  Created created{"MY_APP.APP", {}};
  run_program({{"T.EXE", program_with(&create_program, created)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(created.results, (std::vector<int>{5, 1}));
  EXPECT_EQ(outside.read("victim"), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "MY_APP.APP"));
  EXPECT_EQ(dir.read("MY_APP.APP"), "data\r\n");
}

// Tells the test on `ready_fd` when it is half way through saving.
int killed_program(int& ready_fd) {
  const int h = pc::dos_create("SAVE.APP");
  pc::dos_write(h, std::string(100'000, 'n').data(), 100'000);
  (void)!::write(ready_fd, "r", 1);
  for (;;) ::pause();  // killed here, with the file open and half written
}

TEST(CreateFile, KilledMidSaveLeavesTheOldFileOrNothing) {
  for (const bool had_file : {false, true}) {
    TempDir dir;
    if (had_file) dir.write("SAVE.APP", "previous");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        run_program({{"T.EXE", program_with(&killed_program, ready[1])}}, "T.EXE", "", dir.str());
      } catch (...) {
      }
      ::_exit(1);  // only when the program never got to the point of the kill
    }
    ::close(ready[1]);  // so that a child that ends early is seen, not waited for
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    ::close(ready[0]);
    if (had_file) {
      EXPECT_EQ(host_order(dir), std::vector<std::string>{"SAVE.APP"});
      EXPECT_EQ(dir.read("SAVE.APP"), "previous");
    } else {
      EXPECT_TRUE(host_order(dir).empty()) << host_order(dir)[0];
    }
  }
}

}  // namespace

namespace {

// What each folder call gave, in order.
struct FolderCalls {
  std::vector<int> results;
  std::string cwd;
};

int folder_calls(FolderCalls& c) {
  c.results.push_back(pc::dos_change_dir("OUT"));  // a link to a folder outside
  c.results.push_back(pc::dos_open("OUT\\SECRET.TXT", 0));
  c.results.push_back(pc::dos_create("OUT\\NEW.TXT"));
  c.results.push_back(pc::dos_make_dir("OUT\\NEW"));
  c.results.push_back(pc::dos_remove_dir("OUT"));
  c.results.push_back(pc::dos_change_dir("IN"));         // a link to a folder inside
  const int h = pc::dos_open("..\\..\\REAL\\A.TXT", 0);  // from IN, above the root is the root
  c.results.push_back(h >= 0 ? 0 : h);
  if (h >= 0) pc::dos_close(h);
  c.cwd = pc::dos_current_dir();
  return 0;
}

TEST(Folders, LinksLeadingOutsideAreNoFolderAndInsideOnesAre) {
  TempDir dir, outside;
  outside.write("SECRET.TXT", "secret");
  std::filesystem::create_directory(dir.path() / "REAL");
  dir.write("REAL/A.TXT", "a");
  std::filesystem::create_directory_symlink(outside.path(), dir.path() / "OUT");
  std::filesystem::create_directory_symlink("REAL", dir.path() / "IN");
  FolderCalls calls;
  run_program({{"T.EXE", program_with(&folder_calls, calls)}}, "T.EXE", "", dir.str());
  EXPECT_EQ(calls.results, (std::vector<int>{-3, -3, -3, -3, -3, 0, 0}));
  EXPECT_EQ(calls.cwd, "IN");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside.path()), {}), 1);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "OUT"));
}

}  // namespace
