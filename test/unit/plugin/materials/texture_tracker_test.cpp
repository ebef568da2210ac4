// Texture contents by path and by bare file name, the new-texture pass of a
// serialisation, and the working copies written for materials from another
// machine. The tracker is never emptied: every test uses names of its own.
#include "materials/texture_tracker.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Only image files are read into the tracker: file contents start as a PNG
// file does.
std::string Png(std::string const& body) { return std::string("\x89PNG\r\n\x1a\n", 8) + body; }

// A file written as another process (or the user) would: not this
// process's own.
bool WriteElsewhere(std::string const& path, std::string const& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  return std::fclose(file) == 0 && ok;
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
    // Copies an earlier run left behind (one that did not get to exit)
    // would hold their plain names: the suite starts without them.
    static bool const emptied = [&] {
      Strings::CleanUpFolder(folder);
      return true;
    }();
    (void)emptied;
    sources_ = Strings::GetUserHome() + "/sources";
    Strings::MakeFolder(sources_, false);
    TextureTracker::Bookmark();
  }
  // A source file under HOME/sources/`folder`.
  std::string Source(std::string const& folder, std::string const& name, std::string const& content) {
    Strings::MakeFolder(sources_ + "/" + folder, false);
    const std::string path = sources_ + "/" + folder + "/" + name;
    EXPECT_TRUE(WriteElsewhere(path, content));
    return path;
  }
  std::string sources_;
};

TEST_F(TextureTrackerTest, FileIsKnownByPathAndBareName) {
  const std::string path = Source("a", "wood1.png", Png("WOOD"));
  ASSERT_TRUE(TextureTracker::AddTexture(path));
  std::vector<Visit> visits = NewTextures();
  ASSERT_EQ(visits.size(), 2u);
  EXPECT_EQ(visits[0].name, path);  // "/..." sorts before "w"
  EXPECT_EQ(visits[1].name, "wood1.png");
  EXPECT_EQ(visits[0].content, visits[1].content);
  EXPECT_EQ(visits[0].text, Png("WOOD"));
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
  const std::string source = Source("b", "wood4.png", Png("GRAIN"));
  TextureTracker::AddTexture(source);
  const std::string copy = GetWorkingTexturesPath() + "wood4.png";
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(Read(copy), Png("GRAIN"));

  // Known now under the asked path and under the file name: no second write.
  std::remove(copy.c_str());
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(TextureTracker::UpdateFile("/third/place/wood4.png", "other.jpg"), copy);
  EXPECT_FALSE(Strings::FileExists(copy));

  // New content of the same file makes the next call write its copy again.
  Source("b", "wood4.png", Png("NEW GRAIN"));
  TextureTracker::AddTexture(source);
  EXPECT_EQ(TextureTracker::UpdateFile("/elsewhere/wood4.png", ""), copy);
  EXPECT_EQ(Read(copy), Png("NEW GRAIN"));

  // Another file of that name (here one that came without a folder) gets a
  // copy of its own; the first keeps its bytes.
  TextureTracker::AddTexture("wood4.png", "OTHER GRAIN");
  const std::string other = TextureTracker::UpdateFile("/elsewhere/wood4.png", "");
  EXPECT_NE(other, copy);
  EXPECT_EQ(Read(other), "OTHER GRAIN");
  EXPECT_EQ(Read(copy), Png("NEW GRAIN"));
}

TEST_F(TextureTrackerTest, SameFileNameFromTwoFoldersGetsTwoCopies) {
  const std::string first = Source("c1", "tile.png", Png("FIRST"));
  const std::string second = Source("c2", "tile.png", Png("SECOND"));
  TextureTracker::AddTexture(first);
  TextureTracker::AddTexture(second);
  // While the files are there, each path is its own file.
  EXPECT_EQ(TextureTracker::UpdateFile(first, ""), first);
  EXPECT_EQ(TextureTracker::UpdateFile(sources_ + "/c1/../c1/tile.png", second), sources_ + "/c1/../c1/tile.png");
  // Where they are not (another machine), each gets a copy of its own.
  std::remove(first.c_str());
  std::remove(second.c_str());
  const std::string copy1 = TextureTracker::UpdateFile(first, "");
  const std::string copy2 = TextureTracker::UpdateFile(second, "");
  // The first keeps the plain name; the second's name still ends in it.
  EXPECT_EQ(copy1, GetWorkingTexturesPath() + "tile.png");
  EXPECT_NE(copy2, copy1);
  EXPECT_EQ(copy2.rfind(GetWorkingTexturesPath() + "tile-", 0), 0u) << copy2;
  EXPECT_EQ(copy2.substr(copy2.size() - 4), ".png");
  EXPECT_EQ(Read(copy1), Png("FIRST"));
  EXPECT_EQ(Read(copy2), Png("SECOND"));
  // Asked again, in either order, each path keeps its copy.
  EXPECT_EQ(TextureTracker::UpdateFile(second, ""), copy2);
  EXPECT_EQ(TextureTracker::UpdateFile(first, ""), copy1);
  EXPECT_EQ(Read(copy1), Png("FIRST"));
}

TEST_F(TextureTrackerTest, EachMaterialsShippedFilesComeFirst) {
  // Two materials made on two other machines, each carrying a file named
  // crate.png; their graphs name those machines' working copies, which here
  // is the path of our own first copy. That copy, once serialised, is known
  // by its path with the first material's bytes.
  const std::string ours = GetWorkingTexturesPath() + "crate.png";
  std::map<std::string, std::string> copies;
  for (std::string const& bytes : {Png("CRATE A"), Png("CRATE B")}) {
    TextureTracker::ShippedTextures shipped;
    shipped.Add("/machine/" + bytes.substr(8) + "/Documents/Vorlux/SketchUp/temp/textures/crate.png", bytes);
    shipped.Add("crate.png", bytes);
    copies[bytes] = TextureTracker::UpdateFile(ours, "Image crate.png");
    ASSERT_TRUE(TextureTracker::AddTexture(copies[bytes]));
  }
  EXPECT_EQ(copies[Png("CRATE A")], ours);
  EXPECT_NE(copies[Png("CRATE B")], ours);
  EXPECT_EQ(Read(ours), Png("CRATE A"));
  EXPECT_EQ(Read(copies[Png("CRATE B")]), Png("CRATE B"));
  // The first material again, with its file: its own copy.
  TextureTracker::ShippedTextures shipped;
  shipped.Add("/machine/CRATE A/Documents/Vorlux/SketchUp/temp/textures/crate.png", Png("CRATE A"));
  EXPECT_EQ(TextureTracker::UpdateFile(ours, ""), ours);
  EXPECT_EQ(Read(ours), Png("CRATE A"));
}

TEST_F(TextureTrackerTest, TheFileThePathNamesWinsOverTheName) {
  // UpdateFile(texture path, first texture name), with the texture groups
  // handed back in any order: the path's file, never the name's.
  TextureTracker::AddTexture("/m/stain10.png", Png("STAIN"));
  TextureTracker::AddTexture("/m/mask10.jpg", "\xff\xd8\xff MASK");
  struct Case {
    std::string path, name, expected;
  };
  const std::string stain = GetWorkingTexturesPath() + "stain10.png";
  const std::string mask = GetWorkingTexturesPath() + "mask10.jpg";
  const std::vector<Case> cases = {
      {"/x/stain10.png", "/m/mask10.jpg", stain},  // the name's copy is not yet written
      {"/y/mask10.jpg", "Mask image", mask},       // nor was the stain's bound to its name
      {"/x/stain10.png", "/m/mask10.jpg", stain},  // now both copies exist
      {"/z/mask10.jpg", "/m/stain10.png", mask},
      {"/unknown/x.png", "/m/mask10.jpg", mask},  // only the name names a known file
  };
  for (Case const& c : cases) {
    EXPECT_EQ(TextureTracker::UpdateFile(c.path, c.name), c.expected) << c.path << " | " << c.name;
  }
  EXPECT_EQ(Read(stain), Png("STAIN"));
  EXPECT_EQ(Read(mask), "\xff\xd8\xff MASK");
}

TEST_F(TextureTrackerTest, ACopyNamesNoOtherFile) {
  // A file already at the plain name (another SketchUp's copy, even of the
  // same bytes, or a link someone put there) stays as it is; the texture
  // gets a name of its own.
  const std::string folder = GetWorkingTexturesPath();
  const std::string victim = Source("v", "notes.txt", "the user's notes");
  for (char const* left : {"linked11.png", "foreign11.png", "same11.png"}) unlink((folder + left).c_str());
  ASSERT_EQ(symlink(victim.c_str(), (folder + "linked11.png").c_str()), 0);
  ASSERT_TRUE(WriteElsewhere(folder + "foreign11.png", Png("ANOTHER PROCESS")));
  ASSERT_TRUE(WriteElsewhere(folder + "same11.png", Png("SAME")));
  TextureTracker::AddTexture("/s/linked11.png", Png("LINKED"));
  TextureTracker::AddTexture("/s/foreign11.png", Png("FOREIGN"));
  TextureTracker::AddTexture("/s/same11.png", Png("SAME"));

  const std::string linked = TextureTracker::UpdateFile("/s/linked11.png", "");
  const std::string foreign = TextureTracker::UpdateFile("/s/foreign11.png", "");
  EXPECT_NE(linked, folder + "linked11.png");
  EXPECT_NE(foreign, folder + "foreign11.png");
  EXPECT_EQ(Read(linked), Png("LINKED"));
  EXPECT_EQ(Read(foreign), Png("FOREIGN"));
  EXPECT_EQ(Read(victim), "the user's notes");
  EXPECT_EQ(Read(folder + "foreign11.png"), Png("ANOTHER PROCESS"));
  // The same bytes already there are still the other process's file: it
  // goes when that process exits, so this one has a copy of its own.
  const std::string same = TextureTracker::UpdateFile("/s/same11.png", "");
  EXPECT_NE(same, folder + "same11.png");
  EXPECT_EQ(Read(same), Png("SAME"));
  EXPECT_TRUE(Strings::IsFreeOrOwnFile(same));
}

TEST_F(TextureTrackerTest, ACopyAnotherProcessHoldsIsNotChanged) {
  // Another SketchUp of the user's wrote this name with the same bytes: the
  // copy is a file of this process's own beside it, and that file stays as
  // it is (the same file, never rewritten).
  const std::string theirs = GetWorkingTexturesPath() + "adopt14.png";
  const std::string shared = Png("SHARED");
  ASSERT_TRUE(WriteElsewhere(theirs, shared));
  struct stat before;
  ASSERT_EQ(::lstat(theirs.c_str(), &before), 0);
  TextureTracker::AddTexture("/o/adopt14.png", shared);
  const std::string mine = TextureTracker::UpdateFile("/o/adopt14.png", "");
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(Read(mine), shared);
  EXPECT_TRUE(Strings::IsFreeOrOwnFile(mine));
  // New bytes of that texture go to this process's copy; the other
  // process's file stays as it is.
  TextureTracker::AddTexture("/o/adopt14.png", Png("CHANGED"));
  EXPECT_EQ(TextureTracker::UpdateFile("/o/adopt14.png", ""), mine);
  EXPECT_EQ(Read(mine), Png("CHANGED"));
  EXPECT_EQ(Read(theirs), shared);
  struct stat after;
  ASSERT_EQ(::lstat(theirs.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // A stored material that names the other process's file itself gets a
  // copy of its own too.
  const std::string named = TextureTracker::UpdateFile(theirs, "");
  EXPECT_NE(named, theirs);
  EXPECT_EQ(Read(named), shared);
  EXPECT_TRUE(Strings::IsFreeOrOwnFile(named));
}

TEST_F(TextureTrackerTest, ACopySerialisedAgainKeepsItsName) {
  // A restored material is serialised here (its graph names our copy), then
  // updated again with what that gave: the copy stays the one it is.
  TextureTracker::AddTexture("/first/keep12.png", Png("KEEP"));
  TextureTracker::AddTexture("/second/keep12.png", Png("OTHER KEEP"));
  const std::string copy = TextureTracker::UpdateFile("/first/keep12.png", "");
  const std::string other = TextureTracker::UpdateFile("/second/keep12.png", "");
  for (std::string const& path : {copy, other}) {
    ASSERT_TRUE(TextureTracker::AddTexture(path));
    TextureTracker::ShippedTextures shipped;
    shipped.Add(path, Read(path));
    shipped.Add("keep12.png", Read(path));
    EXPECT_EQ(TextureTracker::UpdateFile(path, "Image"), path);
  }
  EXPECT_EQ(Read(copy), Png("KEEP"));
  EXPECT_EQ(Read(other), Png("OTHER KEEP"));
}

TEST_F(TextureTrackerTest, OnlyImageFilesAreRead) {
  const std::string secret = Source("k", "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const std::string disguised = Source("k", "key.png", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const std::string image = Source("k", "real13.png", Png("IMAGE"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(TextureTracker::AddTexture(secret));
  EXPECT_FALSE(TextureTracker::AddTexture(disguised));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find(secret), std::string::npos) << log;
  EXPECT_NE(log.find(disguised), std::string::npos) << log;
  EXPECT_TRUE(NewNames().empty());
  EXPECT_EQ(TextureTracker::UpdateFile(disguised, ""), disguised);
  EXPECT_TRUE(TextureTracker::AddTexture(image));
  EXPECT_EQ(NewNames(), (std::vector<std::string>{image, "real13.png"}));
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
