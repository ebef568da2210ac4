// Scene files and packages come from outside: a pipe or a device named as
// one fails like a missing file, a package is checked against its limits
// before anything is expanded, only the files its scene names are
// extracted, and the extraction folder goes with the graph imported into.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>
#include "../support/blocking_files.h"
#include "scene_package.h"

namespace Vorlux {
namespace {

constexpr uint32_t kVersion = 3080100;

bool Exists(std::string const& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The package folder a path extracted from a package lies in.
std::string PackageFolderOf(std::string const& path) {
  size_t at = path.find("/vorlux-package-");
  if (at == std::string::npos) return std::string();
  size_t end = path.find('/', at + 1);
  return path.substr(0, end);
}

std::string ImageScene(std::vector<std::string> const& files) {
  std::string text = "<vorluxScene format=\"1\">";
  int id = 1;
  for (std::string const& f : files)
    text += "<node id=\"" + std::to_string(id++) + "\" type=\"34\"><attr id=\"34\" type=\"11\">" + f + "</attr></node>";
  return text + "</vorluxScene>";
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vorlux-pkgtest-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_tmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    for (ApiRootNodeGraph* root : roots_) root->destroy();
    if (old_tmp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", old_tmp_.c_str(), 1);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  ApiRootNodeGraph* NewRoot() {
    ApiRootNodeGraph* root = ApiRootNodeGraph::create(kVersion);
    roots_.push_back(root);
    return root;
  }
  std::string Package(std::string const& name, std::vector<Package::Entry> const& entries) {
    std::string path = dir_ + "/" + name;
    std::string error;
    EXPECT_TRUE(Package::WriteZip(path, entries, error)) << error;
    return path;
  }
  std::string dir_;
  std::string old_tmp_;
  std::vector<ApiRootNodeGraph*> roots_;
};

TEST_F(PackageTest, PipesAndDevicesAsSceneFilesAndPackagesFailLikeMissingFiles) {
  BlockingFiles scenes(dir_, ".vxs");
  BlockingFiles packages(dir_, ".vxpk");
  ApiRootNodeGraph* root = NewRoot();
  for (std::string const& path : {scenes.pipe(), scenes.zero(), packages.pipe(), packages.zero()}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(root->import(path.c_str(), nullptr, nullptr));
    EXPECT_NE(testing::lastSceneError().find("not a regular file"), std::string::npos) << testing::lastSceneError();
  }
  EXPECT_EQ(root->ownedItemCount(), 0u);
  // A scene text naming them as a mesh's file keeps the mesh empty.
  std::string text = "<vorluxScene format=\"1\"><node id=\"1\" type=\"1\"><attr id=\"34\" type=\"11\">" + dir_ +
                     "/pipe.obj</attr></node></vorluxScene>";
  BlockingFiles objs(dir_, ".obj");
  uint32_t version = 0;
  ASSERT_TRUE(root->import(text.data(), text.size(), nullptr, version, nullptr, nullptr));
  ApiNode* mesh = root->findFirstNode(1);
  ASSERT_NE(mesh, nullptr);
  mesh->set(124, true, true);  // load now
  EXPECT_EQ(mesh->attrSize(190), 0u);
  EXPECT_FALSE(scenes.released() || packages.released() || objs.released()) << "a reader blocked on a pipe";
}

TEST_F(PackageTest, LimitsAreCheckedOnTheDirectoryBeforeAnythingExpands) {
  std::string const scene = ImageScene({"files/0/zeros.bin"});
  // 20 MiB of zeros pack into a few kB: past the ratio a package may expand.
  std::string bomb = Package("bomb.vxpk", {{"scene.vxs", scene}, {"files/0/zeros.bin", std::string(20 << 20, '\0')}});
  struct stat st;
  ASSERT_EQ(::stat(bomb.c_str(), &st), 0);
  ASSERT_LT(st.st_size, 1 << 20);
  ApiRootNodeGraph* root = NewRoot();
  EXPECT_FALSE(root->import(bomb.c_str(), nullptr, nullptr));
  EXPECT_NE(testing::lastSceneError().find("times its size"), std::string::npos) << testing::lastSceneError();
  EXPECT_EQ(root->ownedItemCount(), 0u);

  // The expanded total and the entry count, with limits small enough to
  // show each alone.
  struct Case {
    char const* what;
    Package::Limits limits;
    char const* says;
  };
  Package::Limits total;
  total.maxTotal = 1000;
  Package::Limits entries;
  entries.maxEntries = 2;
  for (Case const& c : {Case{"total", total, "expands past"}, Case{"entries", entries, "too many entries"}}) {
    std::string path =
        Package(std::string(c.what) + ".vxpk",
                {{"scene.vxs", scene}, {"files/0/a", std::string(600, 'a')}, {"files/1/b", std::string(600, 'b')}});
    Package::Reader reader;
    std::string error;
    EXPECT_FALSE(reader.Open(path, error, c.limits)) << c.what;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    std::vector<Package::Entry> read;
    EXPECT_FALSE(Package::ReadZip(path, read, error, c.limits)) << c.what;
    EXPECT_TRUE(read.empty());
  }

  // 100,000 tiny entries: refused on the count, nothing extracted.
  std::vector<Package::Entry> many{{"scene.vxs", scene}};
  for (int i = 0; i < 100000; ++i) many.push_back({"files/" + std::to_string(i) + "/f", "x"});
  std::string crowd = Package("crowd.vxpk", many);
  EXPECT_FALSE(root->import(crowd.c_str(), nullptr, nullptr));
  EXPECT_NE(testing::lastSceneError().find("too many entries"), std::string::npos) << testing::lastSceneError();
  EXPECT_EQ(root->ownedItemCount(), 0u);
  EXPECT_NE(std::system(("ls -d '" + dir_ + "'/vorlux-package-* >/dev/null 2>&1").c_str()), 0)
      << "no extraction folder is made for a refused package";
}

TEST_F(PackageTest, OnlyNamedFilesAreExtractedAndTheFolderGoesWithItsGraph) {
  std::string path = Package("scene.vxpk", {{"scene.vxs", ImageScene({"files/0/used.png", "files/2/absent.png"})},
                                            {"files/0/used.png", "used"},
                                            {"files/1/unused.png", "unused"},
                                            {"files/3/extra/deep.png", "deep"}});
  ApiRootNodeGraph* root = NewRoot();
  ASSERT_TRUE(root->import(path.c_str(), nullptr, nullptr)) << testing::lastSceneError();
  ApiNodeArray images;
  root->findNodes(34, images);
  ASSERT_EQ(images.size(), 2u);
  std::string used = images[0]->getString(34);
  std::string folder = PackageFolderOf(used);
  ASSERT_FALSE(folder.empty()) << used;
  std::ifstream in(used);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "used");
  EXPECT_FALSE(Exists(folder + "/files/1")) << "an entry the scene never names";
  EXPECT_FALSE(Exists(folder + "/files/3"));
  EXPECT_EQ(std::string(images[1]->getString(34)), dir_ + "/files/2/absent.png")
      << "not in the package: resolved beside it";

  // Another graph's folder stays while that graph lives.
  ApiRootNodeGraph* other = NewRoot();
  ASSERT_TRUE(other->import(path.c_str(), nullptr, nullptr));
  std::string other_folder = PackageFolderOf(other->findFirstNode(34)->getString(34));
  ASSERT_NE(other_folder, folder);

  root->destroy();
  roots_.erase(roots_.begin());
  EXPECT_FALSE(Exists(folder)) << "gone with its graph";
  EXPECT_TRUE(Exists(other_folder));

  // Emptying a graph keeps its folder: copies of its nodes may still name
  // the files. The shared-mode exit takes every folder.
  other->clear();
  EXPECT_TRUE(Exists(other_folder));
  ASSERT_TRUE(apiMode_Shared_exit());
  EXPECT_FALSE(Exists(other_folder)) << "gone at exit";
  roots_.clear();  // the exit destroyed them
}

}  // namespace
}  // namespace Vorlux
