// Where the run's outputs go: whole files put in place at the end, or nothing; never into or over
// what is not a regular file, and never by following a name someone planted.
#include "frontends/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "platform/testing.h"

namespace {

namespace fs = std::filesystem;
using vpc::testing::TempDir;

// Gives the bare names in the directory as a set, so a check does not depend on iteration order
// and a leftover temporary file shows up as an extra name.
std::set<std::string> names_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

TEST(OutputFile, TheTargetChangesOnlyWhenTheWholeFileIsClosed) {
  TempDir dir;
  dir.write("out.json", "old");
  ::chmod((dir.path() / "out.json").c_str(), 0640);
  host::OutputFile out;
  ASSERT_TRUE(out.open(dir.str() + "/out.json")) << out.error();
  ASSERT_TRUE(out.write(std::string(200'000, 'n')));
  EXPECT_EQ(dir.read("out.json"), "old") << "the target is replaced only at the end";
  EXPECT_EQ(names_in(dir), std::set<std::string>{"out.json"}) << "the file being written has no name";
  ASSERT_TRUE(out.close()) << out.error();
  EXPECT_EQ(dir.read("out.json"), std::string(200'000, 'n'));
  // Mode 0640 is owner read and write plus group read; a file newly created under the common umask
  // 022 would be 0644 and fail here.
  EXPECT_EQ(fs::status(dir.path() / "out.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the replacement keeps the permissions of the file it replaced";
  EXPECT_EQ(names_in(dir), std::set<std::string>{"out.json"});
}

TEST(OutputFile, ADiscardedFileLeavesTheOldOneAndNothingElse) {
  TempDir dir;
  dir.write("keep.png", "old");
  {
    // Both objects live in this inner block so that their destructors have run before the
    // directory is checked.
    host::OutputFile out;
    ASSERT_TRUE(out.open(dir.str() + "/keep.png"));
    out.write(std::string(100'000, 'x'));
    out.discard();
    host::OutputFile dropped;  // never closed: gone with the object
    ASSERT_TRUE(dropped.open(dir.str() + "/new.png"));
    dropped.write("half");
  }
  EXPECT_EQ(dir.read("keep.png"), "old");
  EXPECT_EQ(names_in(dir), std::set<std::string>{"keep.png"});
}

TEST(OutputFile, PathsThatCannotBeWrittenAreRefusedAtOpenAndLeftAlone) {
  TempDir dir;
  fs::create_directory(dir.path() / "folder");
  dir.write("locked.wav", "old");
  ::chmod((dir.path() / "locked.wav").c_str(), 0444);
  struct Case {
    std::string path;
    const char* says;
  };
  // A parent that does not exist, a directory as the target, and a regular file used as a
  // directory: none of these depends on permissions, so they are refused for the superuser too.
  const Case cases[] = {
      {dir.str() + "/missing/out.json", "No such file or directory"},
      {dir.str() + "/folder", "Is a directory"},
      {dir.str() + "/locked.wav/x", "Not a directory"},
  };
  for (const Case& c : cases) {
    host::OutputFile out;
    EXPECT_FALSE(out.open(c.path)) << c.path;
    EXPECT_NE(out.error().find(c.says), std::string::npos) << out.error();
    EXPECT_NE(out.error().find(c.path), std::string::npos) << out.error();
  }
  if (::geteuid() != 0) {  // the superuser may write into anything
    // Renaming a new file over this one would need write permission on the directory only, which
    // the test has, so the refusal has to come from the file's own mode 0444.
    host::OutputFile out;
    EXPECT_FALSE(out.open(dir.str() + "/locked.wav"));
    EXPECT_NE(out.error().find("Permission denied"), std::string::npos) << out.error();
  }
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_EQ(dir.read("locked.wav"), "old");
  EXPECT_EQ(names_in(dir), (std::set<std::string>{"folder", "locked.wav"}));
}

// A device or a pipe is written into, as a shell's redirection would, and stays what it was: a
// full device reports the failure and is still there afterwards.
TEST(OutputFile, DevicesAreWrittenIntoNeverReplacedOrRemoved) {
  TempDir dir;
  const fs::path full = dir.path() / "full.wav";
  // Making a device node needs privilege, so an ordinary user gets a symbolic link to /dev/full
  // instead. Both ways the path leads to a character device on which writing fails for lack of
  // space.
  const bool made_node = ::mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  if (!made_node) fs::create_symlink("/dev/full", full);
  host::OutputFile out;
  ASSERT_TRUE(out.open(full.string())) << out.error();
  // The result is not checked here, since buffering may delay the failure; what must hold is that
  // close() reports it.
  out.write(std::string(1 << 17, 's'));
  EXPECT_FALSE(out.close());
  EXPECT_NE(out.error().find("No space left on device"), std::string::npos) << out.error();
  struct stat st {};
  ASSERT_EQ(::stat(full.c_str(), &st), 0) << "the device is still there";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  // stat() follows links, so the check above sees the device in both setups; the link needs its
  // own check that no file took its place.
  if (!made_node) {
    EXPECT_TRUE(fs::is_symlink(full));
  }

  host::OutputFile null;
  ASSERT_TRUE(null.open("/dev/null"));
  null.write("into the device");
  EXPECT_TRUE(null.close()) << null.error();
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, ALinkToAFileReplacesTheFileAndKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir.path() / "real");
  dir.write("real/dump.json", "old");
  // The link's target is relative and counts from the directory holding the link, not from the
  // working directory of the test.
  fs::create_symlink("real/dump.json", dir.path() / "dump.json");
  host::OutputFile out;
  ASSERT_TRUE(out.open(dir.str() + "/dump.json"));
  out.write("new");
  ASSERT_TRUE(out.close()) << out.error();
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dump.json"));
  EXPECT_EQ(dir.read("real/dump.json"), "new");
}

}  // namespace
