#include "utils/files.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include "blocking_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "utils/file_dialogs.h"

namespace Vorlux {
namespace Strings {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Sets an environment variable for one scope; unset when `value` is null.
class ScopedEnv {
 public:
  ScopedEnv(char const* name, char const* value) : name_(name) {
    char const* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_)
      ::setenv(name_.c_str(), old_.c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_, old_;
  bool had_ = false;
};

std::string PasswdHome() {
  struct passwd* entry = ::getpwuid(::getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

void WriteFile(std::string const& path, std::string const& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string ReadFile(std::string const& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Paths Sorted(Paths paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vorlux-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string At(std::string const& name) const { return dir_ + "/" + name; }

  std::string dir_;
};

// --- Path texts --------------------------------------------------------------

TEST(PathTexts, MakePath) {
  struct Case {
    std::string folder, name, expected;
  };
  const Case cases[] = {
      {"dir", "x", "dir/x"},
      {"dir/", "x", "dir/x"},
      {"dir\\", "x", "dir\\x"},  // a trailing backslash counts as a separator
      {"dir", "/abs/x", "/abs/x"},
      {"dir", "\\abs\\x", "\\abs\\x"},
      {"", "x", "x"},
      {"dir", "", "dir"},
      {"", "", ""},
  };
  for (Case const& c : cases) EXPECT_EQ(MakePath(c.folder, c.name), c.expected) << c.folder << " + " << c.name;
}

TEST(PathTexts, SplitPath) {
  using Parts = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitPath("/a/b/c.png"), (Parts{"/a/b/", "c.png"}));
  EXPECT_EQ(SplitPath("C:\\t\\c.png"), (Parts{"C:\\t\\", "c.png"}));
  EXPECT_EQ(SplitPath("/a\\b/c"), (Parts{"/a\\b/", "c"}));
  EXPECT_EQ(SplitPath("/a/"), (Parts{"/a/", ""}));
  EXPECT_EQ(SplitPath("plain.png"), (Parts{"", "plain.png"}));
}

TEST(PathTexts, FolderFromFile) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"/a/b/c.png", "/a/b"},     {"/a/b/", "/a"}, {"/a/b///", "/a"}, {"/x", ""}, {"x", "x"},
      {"plain.png", "plain.png"}, {"/", ""},       {"", ""},
  };
  for (Case const& c : cases) EXPECT_EQ(FolderFromFile(c.path), c.expected) << c.path;
}

// Callers choose a loader or an alpha image by this answer, so a dot in a
// folder name or a name without one must not pass for an extension.
TEST(PathTexts, LowerExtension) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"/a/b/c.PNG", "png"},   {"model.Obj", "obj"}, {"obj", ""}, {"/a/b.d/readme", ""}, {"c:\\t.x\\f", ""},
      {"c:\\t\\f.TIF", "tif"}, {"a/b.", ""},         {"", ""},    {".hidden", "hidden"}, {"a.tar.gz", "gz"},
      {"/a.b/c.vxpk", "vxpk"},
  };
  for (Case const& c : cases) EXPECT_EQ(LowerExtension(c.path), c.expected) << c.path;
}

TEST(PathTexts, UnqualifyName) {
  EXPECT_EQ(UnqualifyName("/a/b/c.png"), "c.png");
  EXPECT_EQ(UnqualifyName("C:\\t\\c.png"), "c.png");
  EXPECT_EQ(UnqualifyName("C:c.png"), "c.png");
  EXPECT_EQ(UnqualifyName("c.png"), "c.png");
  EXPECT_EQ(UnqualifyName("/a/"), "");
}

TEST(PathTexts, CleanFilePath) {
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"////Users/x", "//Users/x"},
      {"///Users/x", "//Users/x"},
      {"//Users/x", "//Users/x"},
      {"/Users/x", "/Users/x"},
      {"\\/\\/x", "\\/x"},
      {"Users//x", "Users//x"},
      {"////", "//"},
      {"", ""},
  };
  for (Case const& c : cases) {
    std::string path = c.path;
    CleanFilePath(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

// --- Folders of the tree -----------------------------------------------------

TEST(UserHome, FromEnvironmentOrUserDatabase) {
  {
    ScopedEnv home("HOME", "/somewhere/else");
    EXPECT_EQ(GetUserHome(), "/somewhere/else");
  }
  {
    ScopedEnv home("HOME", "");  // empty counts as unset
    EXPECT_EQ(GetUserHome(), PasswdHome());
  }
  {
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(GetUserHome(), PasswdHome());
  }
}

TEST(UserHome, TreePaths) {
  ScopedEnv home("HOME", "/h");
  EXPECT_EQ(GetMyDocumentsPath(), "/h/Documents");
  EXPECT_EQ(GetVorluxAssetsPath(), "/h/Documents/Vorlux/SketchUp/temp/");
  EXPECT_EQ(GetCustomTexturesPath(), "/h/Documents/Vorlux/SketchUp/Textures/");
  EXPECT_EQ(GetPreviewTexturesPath(), "/h/Documents/Vorlux/SketchUp/temp/previews/");
  EXPECT_EQ(GetWorkingTexturesPath(), "/h/Documents/Vorlux/SketchUp/temp/textures/");
}

// --- File-system operations --------------------------------------------------

TEST_F(FilesTest, FileExists) {
  WriteFile(At("file"), "x");
  ASSERT_EQ(::mkfifo(At("fifo").c_str(), 0600), 0);
  EXPECT_TRUE(FileExists(At("file")));
  EXPECT_TRUE(FileExists(dir_));        // a readable folder counts
  EXPECT_TRUE(FileExists(At("fifo")));  // and opening it does not wait for a writer
  EXPECT_FALSE(FileExists(At("missing")));
  EXPECT_FALSE(FileExists(""));
  // Not the file "file": a NUL inside names nothing.
  EXPECT_FALSE(FileExists(At("file") + std::string("\0x", 2)));
}

TEST_F(FilesTest, MakeFolder) {
  EXPECT_EQ(MakeFolder(At("a"), false), 0);
  EXPECT_TRUE(fs::is_directory(At("a")));
  EXPECT_EQ(MakeFolder(At("a"), false), -1);  // already there
  EXPECT_EQ(MakeFolder(At("p/c"), false), -1);
  EXPECT_EQ(MakeFolder(At("p/c"), true), 0);  // parent made first
  EXPECT_TRUE(fs::is_directory(At("p/c")));
  EXPECT_EQ(MakeFolder(At("q/r/s"), true), -1);  // one level only
  EXPECT_FALSE(fs::exists(At("q")));
  EXPECT_EQ(MakeFolder(At("a/b/"), true), 0);  // trailing '/' is fine
  EXPECT_EQ(MakeFolder("", true), -1);
}

TEST_F(FilesTest, MakeFolderOfPlainNameMakesItOnceAndReportsTheSecondTry) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  // The "parent" of plain is plain itself: made first, then made again.
  EXPECT_EQ(MakeFolder("plain", true), -1);
  EXPECT_TRUE(fs::is_directory(At("plain")));
  fs::current_path(cwd);
}

TEST_F(FilesTest, DirectoryList) {
  EXPECT_TRUE(DirectoryList(At("missing")).empty());
  EXPECT_TRUE(DirectoryList(dir_).empty());
  WriteFile(At("one"), "1");
  WriteFile(At(".hidden"), "h");
  fs::create_directory(At("sub"));
  WriteFile(At("sub/inner"), "i");  // not listed: one level
  EXPECT_EQ(Sorted(DirectoryList(dir_)), (Paths{At(".hidden"), At("one"), At("sub")}));
  EXPECT_EQ(Sorted(DirectoryList(dir_ + "/")), (Paths{At(".hidden"), At("one"), At("sub")}));
  EXPECT_TRUE(DirectoryList(At("one")).empty());  // a file is no folder
}

TEST_F(FilesTest, CleanUpFolderRemovesFilesAndEmptyFoldersOnly) {
  WriteFile(At("one"), "1");
  WriteFile(At(".two"), "2");
  fs::create_directory(At("empty"));
  fs::create_directory(At("full"));
  WriteFile(At("full/keep"), "k");
  CleanUpFolder(dir_);
  EXPECT_EQ(DirectoryList(dir_), (Paths{At("full")}));
  EXPECT_EQ(ReadFile(At("full/keep")), "k");
  CleanUpFolder(At("missing"));  // nothing to do, nothing happens
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(FilesTest, LoadFileContentReadsEveryByte) {
  std::mt19937 random(7);
  for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537), size_t(3 * 65536 + 5)}) {
    std::string content(size, '\0');
    for (char& c : content) c = char(random());
    WriteFile(At("f"), content);
    std::string out = "stale";
    EXPECT_TRUE(LoadFileContent(At("f"), out)) << size;
    EXPECT_EQ(out.size(), size);
    EXPECT_TRUE(out == content) << size;
  }
}

TEST_F(FilesTest, LoadFileContentFailures) {
  struct Case {
    char const* what;
    std::string path;
  };
  fs::create_directory(At("folder"));
  // A named pipe would block an ordinary open, /dev/zero never ends: each
  // fails at once, as a missing file does.
  BlockingFiles blocking(dir_, ".png");
  const Case cases[] = {
      {"missing", At("missing")},
      {"folder", At("folder")},
      {"empty path", ""},
      {"named pipe", blocking.pipe()},
      {"link to /dev/zero", blocking.zero()},
  };
  for (Case const& c : cases) {
    std::string out = "stale";
    EXPECT_FALSE(LoadFileContent(c.path, out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    EXPECT_EQ(OpenRegularFile(c.path, kMaxFileContent), -1) << c.what;
  }
  EXPECT_FALSE(blocking.released()) << "a reader blocked on the pipe";
  // Past the bound: refused whole, never cut short.
  WriteFile(At("big"), std::string(100, 'x'));
  std::string out;
  EXPECT_FALSE(LoadFileContent(At("big"), out, 99));
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(LoadFileContent(At("big"), out, 100));
  EXPECT_EQ(out.size(), 100u);
}

TEST_F(FilesTest, MakeCanonical) {
  fs::create_directory(At("real"));
  WriteFile(At("real/f"), "f");
  fs::create_symlink(At("real"), At("link"));
  const std::string real = fs::canonical(At("real/f")).string();
  EXPECT_EQ(MakeCanonical(At("link/f")), real);
  EXPECT_EQ(MakeCanonical(At("real/./../real/f")), real);
  EXPECT_EQ(MakeCanonical(At("missing/../x")), At("missing/../x"));
  EXPECT_EQ(MakeCanonical(""), "");
}

// --- TryToFindResource -------------------------------------------------------

// HOME points at the test folder; the open panel is the scripted one.
class FindResourceTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    home_ = std::make_unique<ScopedEnv>("HOME", dir_.c_str());
    previous_provider_ = SetOpenPanelProvider(&HeadlessOpenPanel::Run);
    HeadlessOpenPanel::Reset();
    saved_last_ = LastSuccessfulFolder();
    SetLastSuccessfulFolder("");
    fs::create_directories(GetPreviewTexturesPath());
  }
  void TearDown() override {
    SetLastSuccessfulFolder(saved_last_);
    HeadlessOpenPanel::Reset();
    SetOpenPanelProvider(previous_provider_);
    home_.reset();
    FilesTest::TearDown();
  }

  std::unique_ptr<ScopedEnv> home_;
  OpenPanelProvider previous_provider_ = nullptr;
  std::string saved_last_;
};

TEST_F(FindResourceTest, CancelledPanelKeepsPathAndLastFolder) {
  SetLastSuccessfulFolder(At("picked"));
  HeadlessOpenPanel::ScriptCancel();
  EXPECT_EQ(TryToFindResource("/old/machine/sky.hdr"), "/old/machine/sky.hdr");
  EXPECT_EQ(LastSuccessfulFolder(), At("picked"));
  auto const requests = HeadlessOpenPanel::Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].message, "Please select missing file: sky.hdr");
  EXPECT_TRUE(requests[0].types.empty());  // any file
  EXPECT_EQ(requests[0].start_folder, At("picked"));
}

TEST_F(FindResourceTest, PickedFileBecomesTheFirstPlaceToLook) {
  fs::create_directory(At("picked"));
  WriteFile(At("picked/sky.hdr"), "s");
  WriteFile(At("picked/ground.png"), "g");
  HeadlessOpenPanel::ScriptAnswer(At("picked/sky.hdr"));
  EXPECT_EQ(TryToFindResource("/old/sky.hdr"), At("picked/sky.hdr"));
  EXPECT_EQ(LastSuccessfulFolder(), At("picked"));
  ASSERT_EQ(HeadlessOpenPanel::Requests().size(), 1u);
  EXPECT_EQ(HeadlessOpenPanel::Requests()[0].start_folder, GetPreviewTexturesPath());

  // The next missing file from the same place is found without asking.
  EXPECT_EQ(TryToFindResource("/old/other/ground.png"), At("picked/ground.png"));
  EXPECT_EQ(HeadlessOpenPanel::Requests().size(), 1u);
}

TEST_F(FindResourceTest, LooksInPreviewsBeforeAsking) {
  ASSERT_TRUE(SaveFileContent(GetPreviewTexturesPath() + "p.png", "p"));
  EXPECT_EQ(TryToFindResource("/old/p.png"), GetPreviewTexturesPath() + "p.png");
  EXPECT_TRUE(HeadlessOpenPanel::Requests().empty());
}

// Another SketchUp's preview goes when that one exits: it is not taken,
// the user is asked.
TEST_F(FindResourceTest, AnotherProcesssPreviewIsNotTaken) {
  WriteFile(GetPreviewTexturesPath() + "theirs.png", "p");
  HeadlessOpenPanel::ScriptCancel();
  EXPECT_EQ(TryToFindResource("/old/theirs.png"), "/old/theirs.png");
  EXPECT_EQ(HeadlessOpenPanel::Requests().size(), 1u);
}

TEST_F(FindResourceTest, FoldersAndEmptyNamesAreNotFound) {
  SetLastSuccessfulFolder(dir_);
  fs::create_directory(At("sub"));
  // A folder named like the missing file, and a path with no file name,
  // both go to the user.
  EXPECT_EQ(TryToFindResource("/old/sub"), "/old/sub");
  EXPECT_EQ(TryToFindResource("/old/"), "/old/");
  EXPECT_EQ(HeadlessOpenPanel::Requests().size(), 2u);
}

TEST_F(FindResourceTest, MessageNamesTheFileOfAForeignPath) {
  EXPECT_EQ(TryToFindResource("C:\\tex\\wood.jpg"), "C:\\tex\\wood.jpg");
  ASSERT_EQ(HeadlessOpenPanel::Requests().size(), 1u);
  EXPECT_EQ(HeadlessOpenPanel::Requests()[0].message, "Please select missing file: wood.jpg");
}

TEST_F(FindResourceTest, AnswerWithoutFolderLeavesLastFolder) {
  SetLastSuccessfulFolder(At("kept"));
  HeadlessOpenPanel::ScriptAnswer("relative.png");
  EXPECT_EQ(TryToFindResource("/old/relative.png"), "relative.png");
  EXPECT_EQ(LastSuccessfulFolder(), At("kept"));
}

// --- UpdateVxsXml ------------------------------------------------------------

TEST(UpdateVxsXml, RewritesPathsInAnyWorkingTexturesFolder) {
  const std::string w = GetWorkingTexturesPath();
  struct Case {
    std::string xml, expected;
  };
  const Case cases[] = {
      {"<f>/Users/x/Documents/Vorlux/SketchUp/temp/textures/a.png</f>", "<f>" + w + "a.png</f>"},
      // Case is ignored, and the folder may be any word ending in "textures".
      {"<f>/Users/x/Documents/VORLUX/sketchup/TEMP/old_Textures/a.png</f>", "<f>" + w + "a.png</f>"},
      {"<f>C:\\Users\\x\\Documents\\Vorlux\\SketchUp\\temp\\textures\\a b.png</f>", "<f>" + w + "a b.png</f>"},
      {"<f>/u\\Vorlux/SketchUp\\temp/textures\\a.png</f>", "<f>" + w + "a.png</f>"},
      {"<f>x//Vorlux/SketchUp/temp/textures/a.png</f>", "<f>" + w + "a.png</f>"},
      {"<f>x/Vorlux/SketchUp/temp/textures2textures/a.png</f>", "<f>" + w + "a.png</f>"},
      // Two nodes and plain text between them.
      {"<a>/p/Vorlux/SketchUp/temp/textures/1.png</a><b>keep</b><c>/q/Vorlux/SketchUp/temp/textures/2.jpg</c>",
       "<a>" + w + "1.png</a><b>keep</b><c>" + w + "2.jpg</c>"},
      // A '>' inside the text starts the node that matches.
      {"<f>a>x/Vorlux/SketchUp/temp/textures/a.png</f>", "<f>a>" + w + "a.png</f>"},
  };
  for (Case const& c : cases) EXPECT_EQ(UpdateVxsXml(c.xml), c.expected) << c.xml;
}

TEST(UpdateVxsXml, LeavesOtherTextAlone) {
  const std::string unchanged[] = {
      "",
      "no markup at all",
      "<f>/Vorlux/SketchUp/temp/textures/a.png</f>",       // nothing before the first separator
      "<f>x/Vorlux/SketchUp/temp/textures/sub/a.png</f>",  // the file name holds a separator
      "<f>x/Vorlux/SketchUp/temp/textures/</f>",           // no file name
      "<f>x/Vorlux/SketchUp/temp/my-textures/a.png</f>",   // '-' is no word byte
      "<f>x/Vorlux/SketchUp/temp/texture/a.png</f>",
      "<f>x/Vorlux/SketchUp/tmp/textures/a.png</f>",
      "<f>x/MyVorlux/SketchUp/temp/textures/a.png</f>",
      "<f>x/Vorlux/Sketch/Up/temp/textures/a.png</f>",
      "<f>x/Vorlux/SketchUp/temp/textures/a.png",                  // no closing '<'
      "<f>x/Vorlux/SketchUp/temp/textures/a.png>b</f>",            // '>' before the '<'
      "<f path=\"x/Vorlux/SketchUp/temp/textures/a.png\"/>",       // attributes are no text nodes
      "<f>/Users/x/Documents/Vorlux/SketchUp/Textures/a.png</f>",  // the kept folder
  };
  for (std::string const& xml : unchanged) EXPECT_EQ(UpdateVxsXml(xml), xml) << xml;
}

TEST(UpdateVxsXml, HandlesTextNodesOfTenMegabytes) {
  const std::string w = GetWorkingTexturesPath();
  const size_t big = 10u << 20;
  const std::string filler(big, 'x');
  const std::string tail = "/Vorlux/SketchUp/temp/textures/";
  // A long path before the folder steps, a long file name, and a long node
  // that matches nothing; each once with text around it.
  EXPECT_EQ(UpdateVxsXml("<r><f>" + filler + tail + "a.png</f></r>"), "<r><f>" + w + "a.png</f></r>");
  EXPECT_EQ(UpdateVxsXml("<f>/u" + tail + filler + "</f>"), "<f>" + w + filler + "</f>");
  const std::string plain = "<f>" + filler + "/a/b/c/d/e.png</f>";
  EXPECT_TRUE(UpdateVxsXml(plain) == plain);

  // Many nodes in one document: each rewritten, the rest copied.
  std::string xml, expected;
  for (int i = 0; i < 200000; ++i) {
    const std::string name = std::to_string(i) + ".png";
    xml += "<n>/u" + tail + name + "</n><k>" + name + "</k>";
    expected += "<n>" + w + name + "</n><k>" + name + "</k>";
  }
  EXPECT_TRUE(UpdateVxsXml(xml) == expected);
}

TEST(UpdateVxsXml, InsertsTheWorkingFolderLiterally) {
  // A fresh process: the folder is fixed at the first call, so the test
  // needs one where no call has happened yet.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("HOME", "/home/a$1b\\c", 1);
        const std::string result = UpdateVxsXml("<f>/u/Vorlux/SketchUp/temp/textures/t.png</f>");
        ::setenv("HOME", "/elsewhere", 1);  // later changes are not seen
        const std::string again = UpdateVxsXml("<f>/u/Vorlux/SketchUp/temp/textures/t.png</f>");
        const std::string expected = "<f>/home/a$1b\\c/Documents/Vorlux/SketchUp/temp/textures/t.png</f>";
        std::exit(result == expected && again == expected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace Strings
}  // namespace Vorlux
