// The plug-in's one way of writing a file, and what a process removes when
// it exits: only what it wrote, only while that is still the file it wrote,
// never through a link. "Another process" is played by the test itself,
// between a child's write and its exit.
#include "utils/own_files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../nodegraph/error_log_capture.h"
#include "utils/files.h"

namespace Vorlux {
namespace Strings {
namespace {

namespace fs = std::filesystem;

void WriteFile(std::string const& path, std::string const& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

std::string ReadFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ino_t Inode(std::string const& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Every entry below `folder` (links as links, never followed) with what it
// holds: a victim folder compared before and after shows any change.
std::map<std::string, std::string> Snapshot(std::string const& folder) {
  std::map<std::string, std::string> out;
  for (auto const& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink())
      out[path] = "-> " + fs::read_symlink(entry.path()).string();
    else if (entry.is_regular_file())
      out[path] = ReadFile(path);
    else
      out[path] = "<folder>";
  }
  return out;
}

// Names in `folder`, sorted: a failed write leaves no temporary file.
std::vector<std::string> Names(std::string const& folder) {
  std::vector<std::string> names;
  for (auto const& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Logged(ErrorLogCapture& capture, std::string const& text) {
  for (std::string const& line : capture.Lines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// HOME is a fresh folder holding the plug-in's tree down to temp/, and a
// victim folder of the user's beside it.
class OwnFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorlux-own-XXXXXX").string();
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    home_ = pattern;
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home_.c_str(), 1);
    temp_ = home_ + "/Documents/Vorlux/SketchUp/temp";
    fs::create_directories(temp_ + "/textures");
    fs::create_directories(temp_ + "/previews");
    victim_ = home_ + "/victim";
    fs::create_directories(victim_ + "/sub");
    WriteFile(victim_ + "/notes.txt", "the user's notes");
    WriteFile(victim_ + "/x.png", "the user's picture");
    WriteFile(victim_ + "/sub/deep.txt", "deep");
    victim_before_ = Snapshot(victim_);
  }
  void TearDown() override {
    ::setenv("HOME", old_home_.c_str(), 1);
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  std::string Textures(std::string const& name = "") const { return temp_ + "/textures/" + name; }
  std::string Previews(std::string const& name = "") const { return temp_ + "/previews/" + name; }

  std::string home_, old_home_, temp_, victim_;
  std::map<std::string, std::string> victim_before_;
};

TEST_F(OwnFilesTest, WritesWholeFilesAndReplacesThem) {
  const std::string content("bin\0ary\xff", 8);
  EXPECT_TRUE(SaveFileContent(Textures("f"), content));
  EXPECT_EQ(ReadFile(Textures("f")), content);
  EXPECT_TRUE(SaveFileContent(Textures("f"), "x"));
  EXPECT_EQ(ReadFile(Textures("f")), "x");
  EXPECT_TRUE(SaveFileContent(Textures("f"), ""));
  EXPECT_EQ(ReadFile(Textures("f")), "");
  EXPECT_EQ(Names(Textures()), (std::vector<std::string>{"f"}));
}

// Another process's file at the name, of the same bytes or not, is that
// process's to use and to remove when it exits: it is never taken over.
// This process's own file that already holds the bytes stays the same file.
TEST_F(OwnFilesTest, AnotherProcesssFileIsNeverTakenOver) {
  WriteFile(Textures("same.png"), "SAME");
  const ino_t before = Inode(Textures("same.png"));
  ErrorLogCapture capture;
  for (char const* content : {"SAME", "SAMF"}) {
    capture.Clear();
    EXPECT_FALSE(SaveFileContent(Textures("same.png"), content)) << content;
    EXPECT_TRUE(Logged(capture, Textures("same.png"))) << content;
    EXPECT_EQ(Inode(Textures("same.png")), before) << content;
    EXPECT_EQ(ReadFile(Textures("same.png")), "SAME") << content;
  }

  ASSERT_TRUE(SaveFileContent(Textures("own.png"), "OWN"));
  const ino_t own = Inode(Textures("own.png"));
  EXPECT_TRUE(SaveFileContent(Textures("own.png"), "OWN"));
  EXPECT_EQ(Inode(Textures("own.png")), own);
  EXPECT_TRUE(SaveFileContent(Textures("own.png"), "OWN AGAIN"));
  EXPECT_NE(Inode(Textures("own.png")), own);
  EXPECT_EQ(ReadFile(Textures("own.png")), "OWN AGAIN");
}

TEST_F(OwnFilesTest, FailuresLeaveWhatWasThereAndAreLogged) {
  WriteFile(Textures("kept.png"), "KEPT");
  ASSERT_EQ(::mkfifo(Textures("pipe.png").c_str(), 0600), 0);
  fs::create_directory(Textures("folder.png"));
  struct Case {
    char const* what;
    std::string path;
  };
  const Case cases[] = {
      {"missing folder", Textures("no/such/f")},
      {"a folder at the name", Textures("folder.png")},
      {"a pipe at the name", Textures("pipe.png")},
      {"no file name", Textures()},
      {"NUL in the path", Textures("kept.png") + std::string("\0x", 2)},
      {"another process's file at the name", Textures("kept.png")},
  };
  ErrorLogCapture capture;
  for (Case const& c : cases) {
    capture.Clear();
    EXPECT_FALSE(SaveFileContent(c.path, "NEW")) << c.what;
    EXPECT_FALSE(capture.Lines().empty()) << c.what;
  }
  EXPECT_EQ(ReadFile(Textures("kept.png")), "KEPT");
  EXPECT_TRUE(fs::is_fifo(Textures("pipe.png")));
  EXPECT_TRUE(fs::is_directory(Textures("folder.png")));
  EXPECT_EQ(Names(Textures()), (std::vector<std::string>{"folder.png", "kept.png", "pipe.png"}));
}

// A full disk, as a file-size limit: the write of 600,000 bytes stops a
// third of the way. The good copy stays whole, the failure is an ERROR
// naming the file, and no temporary file is left behind.
TEST_F(OwnFilesTest, AWriteThatCannotFinishKeepsThePreviousFile) {
  const std::string good(600000, 'G');
  const std::string copy = Textures("wood.png");
  EXPECT_EXIT(
      {
        if (!SaveFileContent(copy, good)) std::exit(3);
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = limit.rlim_max = 200000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ErrorLogCapture capture;
        bool written = SaveFileContent(copy, std::string(600000, 'N'));
        std::exit(written ? 1 : Logged(capture, copy) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(ReadFile(copy) == good);
  EXPECT_EQ(Names(Textures()), (std::vector<std::string>{"wood.png"}));
}

// A link at the target name is replaced, never written through.
TEST_F(OwnFilesTest, ALinkAtTheNameIsReplacedNotFollowed) {
  fs::create_symlink(victim_ + "/notes.txt", Textures("notes.png"));
  fs::create_symlink(victim_ + "/missing.txt", Textures("dangling.png"));
  EXPECT_TRUE(SaveFileContent(Textures("notes.png"), "from a model"));
  EXPECT_TRUE(SaveFileContent(Textures("dangling.png"), "from a model"));
  EXPECT_FALSE(fs::is_symlink(Textures("notes.png")));
  EXPECT_EQ(ReadFile(Textures("notes.png")), "from a model");
  EXPECT_EQ(Snapshot(victim_), victim_before_);
}

// A working folder, or a step to it, that is a link: nothing is written
// there, and cleaning it removes nothing.
TEST_F(OwnFilesTest, LinkedFoldersAreNeitherWrittenNorCleaned) {
  fs::remove(Textures());
  fs::create_symlink(victim_, temp_ + "/textures");
  // temp itself a link to a folder of the user's that has a previews folder.
  fs::create_directories(victim_ + "/elsewhere/previews");
  fs::rename(temp_, home_ + "/real-temp");
  fs::create_symlink(victim_ + "/elsewhere", temp_);
  victim_before_ = Snapshot(victim_);
  const std::string through_textures = home_ + "/real-temp/textures/x.png";
  for (std::string const& path : {through_textures, Previews("x.png")}) {
    EXPECT_FALSE(SaveFileContent(path, "from a model")) << path;
    EXPECT_LT(OpenFolderNoFollow(Strings::FolderFromFile(path)), 0) << path;
  }
  // Outside the plug-in's tree only the folder itself counts.
  fs::create_symlink(victim_, home_ + "/linked");
  EXPECT_FALSE(SaveFileContent(home_ + "/linked/x.png", "from a model"));
  CleanUpFolder(home_ + "/linked");
  CleanUpFolder(Previews());
  EXPECT_EQ(Snapshot(victim_), victim_before_);
}

// At exit a process removes what it wrote into registered folders, once per
// path; what another process put in place, rewrote, or wrote itself stays,
// and so does everything outside those folders.
TEST_F(OwnFilesTest, AtExitOnlyThisProcesssFilesGo) {
  WriteFile(Previews("theirs.png"), "THEIRS");
  WriteFile(Textures("shared.png"), "SHARED");
  const std::string outside = home_ + "/outside.txt";
  EXPECT_EXIT(
      {
        RegisterFolderForCleanup(Previews());
        RegisterFolderForCleanup(temp_ + "//textures");  // one folder, however it is spelt
        RegisterFolderForCleanup(home_ + "/missing");
        bool ok = SaveFileContent(Previews("mine.png"), "MINE");
        for (int i = 0; i < 50; ++i) ok = SaveFileContent(Textures("mine.png"), "MINE " + std::to_string(i)) && ok;
        ok = SaveFileContent(Textures("replaced.png"), "OLD") && ok;
        ok = SaveFileContent(Textures("rewritten.png"), "OLD") && ok;
        ok = !SaveFileContent(Textures("shared.png"), "SHARED") && ok;  // already there: not ours
        ok = SaveFileContent(outside, "OUT") && ok;
        // Another process: a new file renamed over one, another rewritten in place.
        WriteFile(Textures("new.tmp"), "NEW");
        fs::rename(Textures("new.tmp"), Textures("replaced.png"));
        WriteFile(Textures("rewritten.png"), "REWRITTEN");
        std::exit(ok && FilesToRemoveAtExit() == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Names(Previews()), (std::vector<std::string>{"theirs.png"}));
  EXPECT_EQ(Names(Textures()), (std::vector<std::string>{"replaced.png", "rewritten.png", "shared.png"}));
  EXPECT_EQ(ReadFile(Textures("replaced.png")), "NEW");
  EXPECT_EQ(ReadFile(Textures("rewritten.png")), "REWRITTEN");
  EXPECT_EQ(ReadFile(outside), "OUT");
}

// A name is free to write when nothing is there or only this process's
// own file, still as it wrote it.
TEST_F(OwnFilesTest, WhichNamesAreFreeOrOwn) {
  ASSERT_TRUE(SaveFileContent(Previews("own.png"), "OWN"));
  ASSERT_TRUE(SaveFileContent(Previews("rewritten.png"), "OWN"));
  WriteFile(Previews("rewritten.png"), "REWRITTEN BY SOMEONE");
  WriteFile(Previews("theirs.png"), "THEIRS");
  fs::create_symlink(victim_ + "/notes.txt", Previews("link.png"));
  fs::create_directory(Previews("folder.png"));
  EXPECT_TRUE(IsFreeOrOwnFile(Previews("free.png")));
  EXPECT_TRUE(IsFreeOrOwnFile(Previews("own.png")));
  for (char const* taken : {"rewritten.png", "theirs.png", "link.png", "folder.png"}) {
    EXPECT_FALSE(IsFreeOrOwnFile(Previews(taken))) << taken;
  }
  EXPECT_FALSE(IsFreeOrOwnFile(home_ + "/missing/x.png"));
}

// A child forked from a process (a front end may fork) inherits its list
// of files but must not take its parent's files with it.
TEST_F(OwnFilesTest, AForkedChildLeavesItsParentsFiles) {
  RegisterFolderForCleanup(Previews());
  ASSERT_TRUE(SaveFileContent(Previews("parent.png"), "PARENT"));
  EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(Previews("parent.png")), "PARENT");
}

// The file this process wrote, moved into a folder of the user's that then
// takes the working folder's place as a link: it is still the file written,
// but the exit must not reach it through the link.
TEST_F(OwnFilesTest, TheExitNeverFollowsALink) {
  EXPECT_EXIT(
      {
        RegisterFolderForCleanup(Textures());
        bool ok = SaveFileContent(Textures("x.png"), "WRITTEN");
        fs::remove(victim_ + "/x.png");
        fs::rename(Textures("x.png"), victim_ + "/x.png");
        fs::remove(Textures());
        fs::create_symlink(victim_, temp_ + "/textures");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(victim_ + "/x.png"), "WRITTEN");
}

}  // namespace
}  // namespace Strings
}  // namespace Vorlux
