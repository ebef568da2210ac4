#include "materials/ui_mat.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/render_engine.h>

#include "materials/mat_manager.h"
#include "materials_fixture.h"
#include "nodegraph/node_utils.h"
#include "png_reader.h"
#include "utils/files.h"

namespace Vorlux {
namespace {

class PreviewTest : public MaterialsTest {
 protected:
  void SetUp() override {
    MaterialsTest::SetUp();
    // The previews folder, level by level below HOME.
    std::string folder = Strings::GetUserHome();
    Strings::MakeFolder(folder, true);  // ctest names a HOME that may not exist yet
    for (char const* step : {"/Documents", "/Vorlux", "/SketchUp", "/temp", "/previews"}) {
      folder += step;
      Strings::MakeFolder(folder, false);
    }
    Strings::CleanUpFolder(folder);
  }
  void TearDown() override {
    testing::resetFailureSwitches();
    MaterialsTest::TearDown();
  }

  // What the engine's preview renderer paints for `node` with the
  // preview settings of the plug-in.
  static std::vector<unsigned char> EnginePreview(ApiNode* node) {
    // Four bytes per pixel, 256 * 256 * 4 = 262144 in all, the same layout as the 8-bit RGBA that
    // ExpectPreview requires of the file.
    std::vector<unsigned char> pixels(256 * 256 * 4, 0);
    EXPECT_TRUE(ApiRenderEngine::previewMaterial(node, 256, 256, 100, 1.0f, 1, pixels.data()));
    return pixels;
  }
  // The temporary node is destroyed before returning, so it does not add to a live item count
  // taken afterwards.
  static std::vector<unsigned char> EnginePreview(Json::Value const& record) {
    ApiNode* node = NodeUtils::StrToNode(record, 0, nullptr, 0);
    std::vector<unsigned char> pixels = EnginePreview(node);
    NodeUtils::SafeRecursiveDestroy(node);
    return pixels;
  }
  // A failed ASSERT leaves only this helper, so the calling test goes on. The pixels are compared
  // inside EXPECT_TRUE because EXPECT_EQ would try to print both vectors.
  static void ExpectPreview(std::string const& path, std::vector<unsigned char> const& pixels) {
    const DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok) << path;
    EXPECT_EQ(png.width, 256u);
    EXPECT_EQ(png.height, 256u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_TRUE(png.pixels == pixels) << "pixels differ from the engine's preview";
  }
};

TEST_F(PreviewTest, SavePngTextureRendersTheLiveNodeElseATemporaryOne) {
  const std::string previews = Strings::GetPreviewTexturesPath();
  // Each setup registers material 20001 (or not) and returns the image the
  // engine paints for it (empty when no file is expected).
  using Pixels = std::vector<unsigned char>;
  // The setups run in the loop, after the registry and folder have been cleaned, not while the
  // table is built.
  struct Case {
    char const* what;
    std::function<Pixels()> setup;
    std::string path;
  };
  auto const live = [] {
    ApiNode* node = MakeMaterial("Live");
    MaterialManager::SetMaterial(20001, node);
    return EnginePreview(node);
  };
  const Case cases[] = {
      {"live node", live, previews + "a.png"},
      {"record only",
       [] {
         const Json::Value record = RecordOf("Stored");
         MaterialManager::SetMaterial(20001, record);
         return EnginePreview(record);
       },
       previews + "a.png"},
      {"neither", [] { return Pixels(); }, previews + "a.png"},
      {"record the engine cannot build",
       [] {
         // The switch is thrown last, once the record is registered, and stays on through the
         // SavePngTexture call until the loop resets it.
         MaterialManager::SetMaterial(20001, RecordOf("Stored"));
         testing::failNodeCreation(17);
         return Pixels();
       },
       previews + "a.png"},
      {"missing folder",
       [&] {
         // Called only to register the material. The empty result marks the case as a failure,
         // which the missing folder alone should cause.
         live();
         return Pixels();
       },
       previews + "missing/a.png"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // All but the last case share the path a.png, so a file or material left from one case could
    // decide the next.
    MaterialManager::CleanMaterials();
    Strings::CleanUpFolder(previews);
    // Has to run before the items are counted: the nodes a setup leaves registered belong to the
    // baseline.
    const Pixels expected = c.setup();
    bool const written = !expected.empty();
    // The node made for a record-only preview is gone afterwards and was
    // never registered.
    const size_t items = testing::liveItemCount();

    EXPECT_EQ(MaterialManager::SavePngTexture(c.path, 20001), written);
    EXPECT_EQ(testing::liveItemCount(), items);
    EXPECT_EQ(Strings::FileExists(c.path), written);
    if (written) ExpectPreview(c.path, expected);
    // The next case creates nodes of its own and would fail with the switch still on.
    testing::resetFailureSwitches();
  }
}

// The seconds in a preview path <previews><stem>_<seconds>.png, or -1.
long long StampOf(std::string const& path, std::string const& stem) {
  const std::string head = Strings::GetPreviewTexturesPath() + stem + "_";
  // The 5 stands for one digit and ".png". It also keeps the length computed for the digits at 1
  // or more, so the unsigned subtraction cannot wrap.
  if (path.compare(0, head.size(), head) != 0 || path.size() < head.size() + 5) return -1;
  if (path.compare(path.size() - 4, 4, ".png") != 0) return -1;
  const std::string digits = path.substr(head.size(), path.size() - head.size() - 4);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoll(digits);
}

TEST_F(PreviewTest, BuildNamesTheFileKeepsAnExistingPreviewAndRebuildsOnDemand) {
  struct Case {
    char const* name;
    char const* stored_name;  // after the first build
    char const* file_stem;
  };
  const Case cases[] = {
      {"My Red Brick", "My_Red_Brick", "My_Red_Brick"},
      {"Plain", "Plain", "Plain"},
      // A '/' stays in the name but must not leave the previews folder.
      {"Oak/Walnut top", "Oak/Walnut_top", "Oak_Walnut_top"},
      {"../up", "../up", ".._up"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialManager::CleanMaterials();
    // The node's name differs from the names in the table, so the expected file name can only come
    // from the UiMat.
    ApiNode* node = MakeMaterial("Brick");
    MaterialManager::SetMaterial(20001, node);
    UiMat ui(c.name, 20001);

    // The clock is read on both sides of the build because the second may change in between: with
    // 100 before and 101 after, either stamp passes.
    long long const before = std::time(nullptr);
    ASSERT_TRUE(ui.BuildPreviewTexture(false));
    long long const after = std::time(nullptr);
    EXPECT_EQ(ui.GetName(), c.stored_name);
    const std::string first = ui.GetPreviewPath();
    long long const stamp = StampOf(first, c.file_stem);
    // A path of the wrong form gives -1 and fails here too.
    EXPECT_GE(stamp, before) << first;
    EXPECT_LE(stamp, after) << first;
    ExpectPreview(first, EnginePreview(node));

    // An existing preview is kept ...
    EXPECT_FALSE(ui.BuildPreviewTexture(false));
    // False from an unforced build means that nothing had to be made, not that something went
    // wrong.
    EXPECT_EQ(ui.GetPreviewPath(), first);
    // ... a vanished one is rebuilt ...
    std::remove(first.c_str());
    // The path is asked for again because a rebuild in a later second carries another stamp.
    EXPECT_TRUE(ui.BuildPreviewTexture(false));
    EXPECT_TRUE(Strings::FileExists(ui.GetPreviewPath()));
    // ... and a forced build writes a fresh file (the same name within one
    // second: it overwrites).
    ASSERT_TRUE(ui.BuildPreviewTexture(true));
    EXPECT_GE(StampOf(ui.GetPreviewPath(), c.file_stem), stamp);
    ExpectPreview(ui.GetPreviewPath(), EnginePreview(node));
  }
}

// Another SketchUp of the user built a preview of a material of the same
// name in the same second (or someone planted a link at that name): its
// file stays as it is, this preview takes the next free name.
TEST_F(PreviewTest, APreviewNeverTakesAnotherProcesssFile) {
  MaterialManager::SetMaterial(20001, MakeMaterial("Brick"));
  const std::string stem = Strings::GetPreviewTexturesPath() + "Theirs_";
  const std::string victim = Strings::GetUserHome() + "/victim.txt";
  std::remove(victim.c_str());  // an earlier run's file is not this process's to replace
  ASSERT_TRUE(Strings::SaveFileContent(victim, "VICTIM"));
  long long const now = std::time(nullptr);
  std::vector<std::string> planted;  // their files; the links in between
  for (long long t = now - 1; t <= now + 5; ++t) {
    const std::string name = stem + std::to_string(t) + ".png";
    if (t % 2 == 0) {
      ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);
    } else {
      std::FILE* file = std::fopen(name.c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fputs("THEIRS", file);
      std::fclose(file);
      planted.push_back(name);
    }
  }
  UiMat ui("Theirs", 20001);
  ASSERT_TRUE(ui.BuildPreviewTexture(false));
  const std::string path = ui.GetPreviewPath();
  EXPECT_EQ(path.substr(path.size() - 6), "_1.png") << path;
  ExpectPreview(path, EnginePreview(MaterialManager::GetMaterialNode(20001)));
  // Its own file it overwrites.
  ASSERT_TRUE(ui.BuildPreviewTexture(true));
  EXPECT_EQ(ui.GetPreviewPath().substr(ui.GetPreviewPath().size() - 6), "_1.png");
  std::string content;
  for (std::string const& name : planted) {
    ASSERT_TRUE(Strings::LoadFileContent(name, content)) << name;
    EXPECT_EQ(content, "THEIRS") << name;
  }
  ASSERT_TRUE(Strings::LoadFileContent(victim, content));
  EXPECT_EQ(content, "VICTIM");
}

TEST_F(PreviewTest, AFailedBuildKeepsThePreviewPath) {
  MaterialManager::SetMaterial(20001, MakeMaterial("Brick"));
  UiMat ui("Brick", 20001);
  ASSERT_TRUE(ui.BuildPreviewTexture(false));
  const std::string path = ui.GetPreviewPath();

  struct Case {
    char const* what;
    std::function<void()> setup, undo;
  };
  // Read before any setup changes HOME, so that the undo can restore it for the rest of the
  // process.
  const std::string home = Strings::GetUserHome();
  const Case cases[] = {
      {"material gone", [] { MaterialManager::EraseMaterial(20001); },
       [] { MaterialManager::SetMaterial(20001, MakeMaterial("Brick")); }},
      {"previews folder missing", [&] { setenv("HOME", (home + "/nowhere").c_str(), 1); },
       [&] { setenv("HOME", home.c_str(), 1); }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    c.setup();
    // Forced, because an unforced build would return false for the existing preview and prove
    // nothing.
    EXPECT_FALSE(ui.BuildPreviewTexture(true));
    c.undo();
    EXPECT_EQ(ui.GetPreviewPath(), path);
    // The old image must still decode: a failed build may neither remove nor truncate it.
    EXPECT_TRUE(ReadPng(path).ok);
  }

  // Never built: nothing to keep.
  UiMat none("None", 20999);
  EXPECT_FALSE(none.BuildPreviewTexture(false));
  EXPECT_EQ(none.GetPreviewPath(), "");
}

}  // namespace
}  // namespace Vorlux
