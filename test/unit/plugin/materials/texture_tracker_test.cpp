// Texture contents by path and by bare file name, the new-texture pass of a
// serialisation, and the working copies written for materials from another
// machine. The tracker is never emptied: every test uses names of its own.
#include "materials/texture_tracker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../nodegraph/error_log_capture.h"
#include "utils/files.h"

namespace Vorlux {
namespace {

using Strings::GetWorkingTexturesPath;
using Strings::LoadFileContent;

// Name -> content address and text, of every key new since the bookmark.
struct Visit {
  std::string name;
  std::string const* content;
  std::string text;
};
std::vector<Visit> NewTextures() {
  std::vector<Visit> out;
  TextureTracker::ForEachNewTexture([&](std::string const& name, std::string const& content) {
    out.push_back({name, &content, content});
  });
  return out;
}
std::vector<std::string> NewNames() {
  std::vector<std::string> names;
  for (Visit const& v : NewTextures()) names.push_back(v.name);
  return names;
}

std::string Read(std::string const& path) {
  std::string out;
  LoadFileContent(path, out);
  return out;
}

class TextureTrackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working textures folder, level by level below HOME.
    std::string folder = Strings::GetUserHome();
    Strings::MakeFolder(folder, true);  // ctest names a HOME that may not exist yet
    for (char const* step : {"/Documents", "/Vorlux", "/SketchUp", "/temp", "/textures"}) {
      folder += step;
      Strings::MakeFolder(folder, false);
    }
    sources_ = Strings::GetUserHome() + "/sources";
    Strings::MakeFolder(sources_, false);
    TextureTracker::Bookmark();
  }
  // A source file under HOME/sources/`folder`.
  std::string Source(std::string const& folder, std::string const& name, std::string const& content) {
    Strings::MakeFolder(sources_ + "/" + folder, false);
    const std::string path = sources_ + "/" + folder + "/" + name;
    EXPECT_TRUE(Strings::SaveFileContent(path, content));
    return path;
  }
  std::string sources_;
};

TEST_F(TextureTrackerTest, FileIsKnownByPathAndBareName) {
  const std::string path = Source("a", "wood1.png", "WOOD");
  ASSERT_TRUE(TextureTracker::AddTexture(path));
  std::vector<Visit> visits = NewTextures();
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].name, path);  // "/..." sorts before "w"
  EXPECT_EQ(visits[1].name, "wood1.png");
  EXPECT_EQ(visits[0].content, visits[1].content);
  EXPECT_EQ(visits[0].text, "WOOD");
}

TEST_F(TextureTrackerTest, NamedContentIsKnownByItsNameAlone) {
  ASSERT_TRUE(TextureTracker::AddTexture("wood2.png", std::string("W\0OD", 4)));
  std::vector<Visit> visits = NewTextures();
  ASSERT_EQ(visits.size(), 1u);
  EXPECT_EQ(visits[0].name, "wood2.png");
  EXPECT_EQ(visits[0].text, std::string("W\0OD", 4));
  // A name with a folder counts under its bare name too, Windows separators included.
  ASSERT_TRUE(TextureTracker::AddTexture("C:\\tex\\wood3.png", "X"));
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"C:\\tex\\wood3.png", "wood2.png", "wood3.png"}));
}

TEST_F(TextureTrackerTest, RefusalsRegisterNothing) {
  const std::string empty_file = Source("r", "empty.png", "");
  struct Case {
    char const* what;
    bool result;
  };
  const std::vector<Case> cases = {
      {"empty path", TextureTracker::AddTexture(std::string())},
      {"missing file", TextureTracker::AddTexture(sources_ + "/r/missing.png")},
      {"empty file", TextureTracker::AddTexture(empty_file)},
      {"a folder", TextureTracker::AddTexture(sources_ + "/r")},
      {"empty name", TextureTracker::AddTexture(std::string(), std::string("X"))},
      {"empty content", TextureTracker::AddTexture(std::string("x.png"), std::string())},
  };
  for (Case const& c : cases) EXPECT_FALSE(c.result) << c.what;
  EXPECT_TRUE(NewNames().empty());
}

TEST_F(TextureTrackerTest, BookmarkStartsANewPass) {
  TextureTracker::AddTexture("pass1.png", "1");
  TextureTracker::Bookmark();
  EXPECT_TRUE(NewNames().empty());
  EXPECT_TRUE(NewNames().empty());  // visiting does not consume
  TextureTracker::AddTexture("pass2.png", "2");
  TextureTracker::AddTexture("pass1.png", "1");
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"pass1.png", "pass2.png"}));
}

TEST_F(TextureTrackerTest, NewTexturesComeInByteOrder) {
  for (char const* name : {"\xc3\xa9t\xc3\xa9.png", "Zinc.png", "zinc.png", "_x.png", "Zinc.png.bak"}) {
    TextureTracker::AddTexture(name, "C");
  }
  EXPECT_EQ(NewNames(),
            (std::vector<std::string>{"Zinc.png", "Zinc.png.bak", "_x.png", "zinc.png", "\xc3\xa9t\xc3\xa9.png"}));
}

TEST_F(TextureTrackerTest, WorkingCopyIsWrittenOnceAndReused) {
  TextureTracker::AddTexture(Source("b", "wood4.png", "GRAIN"));
  const std::string copy = GetWorkingTexturesPath() + "wood4.png";
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(Read(copy), "GRAIN");

  // Known now under the asked path and under the file name: no second write.
  std::remove(copy.c_str());
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(TextureTracker::UpdateFile("/third/place/wood4.png", "other.jpg"), copy);
  EXPECT_FALSE(Strings::FileExists(copy));

  // New content under the name makes the next call write again.
  TextureTracker::AddTexture("wood4.png", "NEW GRAIN");
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(Read(copy), "NEW GRAIN");
}

TEST_F(TextureTrackerTest, SameFileNameFromTwoFoldersSharesOneCopy) {
  TextureTracker::AddTexture(Source("c1", "tile.png", "FIRST"));
  TextureTracker::AddTexture(Source("c2", "tile.png", "SECOND"));
  const std::string copy = TextureTracker::UpdateFile(sources_ + "/c1/tile.png", "");
  EXPECT_EQ(copy, GetWorkingTexturesPath() + "tile.png");
  EXPECT_EQ(Read(copy), "SECOND");
}

TEST_F(TextureTrackerTest, WhichTextNamesTheTexture) {
  TextureTracker::AddTexture("known5.png", "K");
  const std::string copy = GetWorkingTexturesPath() + "known5.png";
  struct Case {
    std::string path, name, expected;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"abc", "def", "abc"},                      // neither names a file
      {"abc", "known5.png", copy},                // the name does
      {"/p/unknown.png", "", "/p/unknown.png"},   // unknown: path unchanged
      {"/p/unknown.png", "/q/known5.png", copy},  // second candidate
      {"", "known5.png", copy},
      {"known5", "x", "known5"},  // no '.', '/' or '\'
      {"/dir/", "", "/dir/"},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(TextureTracker::UpdateFile(c.path, c.name), c.expected) << c.path << " | " << c.name;
  }
}

TEST_F(TextureTrackerTest, FolderPathBindsNoWorkingCopy) {
  // A path that ends in a separator has no file name; the copy found through
  // the second text must not become the answer for every such path.
  TextureTracker::AddTexture("known6.png", "K");
  EXPECT_EQ(TextureTracker::UpdateFile("/dir/", "known6.png"), GetWorkingTexturesPath() + "known6.png");
  EXPECT_EQ(TextureTracker::UpdateFile("/other/", ""), "/other/");
  // Nor can "." or ".." be written as a file of the working folder.
  TextureTracker::AddTexture("..", "DOTS");
  EXPECT_EQ(TextureTracker::UpdateFile("/x/..", ""), "/x/..");
}

TEST_F(TextureTrackerTest, VisitorMayUseTheTracker) {
  TextureTracker::AddTexture("visit7.png", "V");
  std::vector<std::string> seen;
  TextureTracker::ForEachNewTexture([&](std::string const& name, std::string const&) {
    seen.push_back(name);
    TextureTracker::AddTexture("during7.png", "D");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"visit7.png"}));
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"during7.png", "visit7.png"}));
}

TEST_F(TextureTrackerTest, ConcurrentCallersSeeWholeEntries) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::string name = "/t" + std::to_string(t) + "/c" + std::to_string(i) + ".png";
        TextureTracker::AddTexture(name, name);
        TextureTracker::UpdateFile("/nowhere/c" + std::to_string(i) + ".png", "");
        TextureTracker::ForEachNewTexture([](const std::string&, const std::string&) {});
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::map<std::string, std::string> seen;
  for (Visit const& v : NewTextures()) seen[v.name] = v.text;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) {
      const std::string name = "/t" + std::to_string(t) + "/c" + std::to_string(i) + ".png";
      ASSERT_EQ(seen[name], name);
    }
  }
  // The bare names: one per i, holding one of the full paths' contents.
  for (int i = 0; i < kPerThread; ++i) {
    const std::string bare = "c" + std::to_string(i) + ".png";
    ASSERT_NE(seen[bare].find("/" + bare), std::string::npos) << bare;
  }
}

// The working folder is registered for cleanup at start-up: a copy written
// again and again is removed once, and only while it is the copy written.
TEST_F(TextureTrackerTest, WorkingCopiesGoAwayWithTheProcess) {
  const std::string copy = GetWorkingTexturesPath() + "exit8.png";
  const std::string theirs = GetWorkingTexturesPath() + "theirs8.png";
  EXPECT_EXIT(
      {
        Strings::RegisterFolderForCleanup(GetWorkingTexturesPath());
        const size_t before = Strings::FilesToRemoveAtExit();
        for (int i = 0; i < 20; ++i) {
          TextureTracker::AddTexture("exit8.png", "E" + std::to_string(i));
          TextureTracker::UpdateFile("exit8.png", "");
        }
        TextureTracker::AddTexture("theirs8.png", "MINE");
        TextureTracker::UpdateFile("theirs8.png", "");
        // Another process's copy takes the name.
        Strings::SaveFileContent(GetWorkingTexturesPath() + "other8.tmp", "THEIRS");
        std::rename((GetWorkingTexturesPath() + "other8.tmp").c_str(), theirs.c_str());
        std::exit(Strings::FileExists(copy) && Strings::FilesToRemoveAtExit() == before + 3 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(Strings::FileExists(copy));
  EXPECT_EQ(Read(theirs), "THEIRS");
}

// A copy that cannot be written whole (a full disk, here a file-size limit
// that stops the write a third of the way) keeps the earlier copy, is
// logged, and is written again by the next update.
TEST_F(TextureTrackerTest, AFailedCopyKeepsTheEarlierOneAndIsWrittenAgain) {
  const std::string copy = GetWorkingTexturesPath() + "full9.png";
  const std::string good(600000, 'G'), changed(600000, 'N');
  EXPECT_EXIT(
      {
        ::signal(SIGXFSZ, SIG_IGN);
        TextureTracker::AddTexture("full9.png", good);
        if (TextureTracker::UpdateFile("full9.png", "") != copy) std::exit(1);
        TextureTracker::AddTexture("full9.png", changed);
        struct rlimit limit;
        limit.rlim_cur = 200000;
        limit.rlim_max = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ErrorLogCapture capture;
        const std::string answer = TextureTracker::UpdateFile("full9.png", "");
        bool logged = !capture.Lines().empty() && capture.Lines()[0].find(copy) != std::string::npos;
        if (answer != copy || Read(copy) != good || !logged) std::exit(2);
        limit.rlim_cur = RLIM_INFINITY;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        TextureTracker::UpdateFile("full9.png", "");
        std::exit(Read(copy) == changed ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Vorlux
