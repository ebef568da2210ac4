// The texture environment's image node across documents: what a settings
// document from Ruby cannot show, since every one of those starts from the
// daylight defaults.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>

#include "vorlux/setters/environment.h"
#include "vorlux/vor_manager.h"

namespace {

using namespace Vorlux;
namespace vt = Vorlux::testing;

// Sends JSON documents to EnvironmentSetter::Set and reads the outcome back from the engine's node
// graph, going from the manager's render target to its environment and on to the image node. Every
// case begins with a reset engine and a new render target, so a case that needs a texture
// environment sets one first. Node pointers kept from before a call show whether that call reused,
// replaced or left alone a node.
class EnvironmentSetterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { apiMode_Shared_start("PLVXSKUP", true, nullptr, nullptr, nullptr); }

  void SetUp() override {
    // The reset has to come first: it drops the engine's scene, and a render target made before it
    // would go too.
    vt::resetEngine();
    VorluxManager::CreateRenderTarget();
    image_a_ = TempFile("env_a.hdr");
    image_b_ = TempFile("env_b.hdr");
  }

  static std::string TempFile(char const* name) {
    std::string path = ::testing::TempDir() + name;
    // The unnamed stream closes at the end of this statement, so the file is complete on disk
    // before its path is used.
    std::ofstream(path) << "image";
    return path;
  }

  static std::string TextureDocument(std::string const& path, double power, bool use_sun = false) {
    // The path goes in unescaped, so it must hold no quote or backslash. A power of 1.5 is written
    // as 1.500000.
    return "{\"type\": 1, \"texPath\": \"" + path + "\", \"texPower\": " + std::to_string(power) +
           ", \"texScale\": 2, \"useSun\": " + (use_sun ? "true, \"sundir\": {}" : "false") + "}";
  }

  // Looked up afresh on each call, because Set can put another node on the pin.
  static ApiNode* Environment() { return VorluxManager::RenderTarget()->inputNode(43); }
  static ApiNode* Image() { return Environment()->connectedNode(240); }

  std::string image_a_, image_b_;
};

TEST_F(EnvironmentSetterTest, TheSameFileKeepsItsImageNodeAndAnotherReloads) {
  ASSERT_TRUE(EnvironmentSetter::Set(TextureDocument(image_a_, 1.5)));
  ASSERT_EQ(Environment()->type(), 37);
  ApiNode* first = Image();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type(), 34);
  EXPECT_STREQ(first->getString(34), image_a_.c_str());
  EXPECT_FLOAT_EQ(first->getPinFloat(138), 1.5f);

  // Only the power changes: same node, new value.
  ASSERT_TRUE(EnvironmentSetter::Set(TextureDocument(image_a_, 3)));
  EXPECT_EQ(Image(), first);
  EXPECT_FLOAT_EQ(first->getPinFloat(138), 3.0f);

  ASSERT_TRUE(EnvironmentSetter::Set(TextureDocument(image_b_, 3)));
  EXPECT_NE(Image(), first);
  EXPECT_TRUE(vt::isDestroyed(first));
  EXPECT_STREQ(Image()->getString(34), image_b_.c_str());
}

TEST_F(EnvironmentSetterTest, TheSunLightsTheImageOnTheDaylight) {
  // With useSun the environment is type 14 instead of 37, but the image is still found on pin 240.
  ASSERT_TRUE(EnvironmentSetter::Set(TextureDocument(image_a_, 1, true)));
  EXPECT_EQ(Environment()->type(), 14);
  ASSERT_NE(Image(), nullptr);
  EXPECT_EQ(Image()->type(), 34);
  // The document's daylight keys apply: latitude default 40.
  EXPECT_FLOAT_EQ(Environment()->inputNode(231)->getPinFloat(91), 40.0f);

  // Back to the defaults: a plain daylight drops the image.
  EnvironmentSetter::SetDefaults();
  EXPECT_EQ(Environment()->type(), 14);
  EXPECT_EQ(Image(), nullptr);
}

TEST_F(EnvironmentSetterTest, DocumentsThatCannotBeUsedChangeNothing) {
  ASSERT_TRUE(EnvironmentSetter::Set(TextureDocument(image_a_, 2)));
  ApiNode* environment = Environment();
  ApiNode* image = Image();
  const std::string cases[] = {
      R"({"type": 1, "texPath": ""})",
      R"({"type": 1, "texPath": "x.hdr", "texPower": "high"})",
      R"({"type": 2, "color": [1, 1, 1]})",
      R"({"type": 0, "sundir": {}, "latitude": "north"})",
      R"({"type": 0, "latitude": 10})",
      R"({"type": 3})",
      R"({"type": "daylight"})",
      R"([0])",
      "{",
  };
  // Nothing is reset between documents, so one that did change the scene would make the later ones
  // fail as well.
  for (std::string const& document : cases) {
    EXPECT_FALSE(EnvironmentSetter::Set(document)) << document;
    EXPECT_EQ(Environment(), environment) << document;
    EXPECT_EQ(Image(), image) << document;
    EXPECT_FLOAT_EQ(image->getPinFloat(138), 2.0f) << document;
  }
}

}  // namespace
