// Scene material ids and the materials made from the front end's simple
// description: kind, name, colour and texture.
#include "materials/editor/scene_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "materials_fixture.h"

namespace Vorlux {
namespace {

using SceneEditorTest = MaterialsTest;
using testing::liveItemCount;

SceneEditor& Editor() { return *MaterialManager::GetSceneEditor(); }

constexpr PinId kOpacity = 125;

TEST_F(SceneEditorTest, IdsCountUpFromTheStartSlot) {
  EXPECT_EQ(SceneEditor::GetSceneStartSlot(), 20000);
  EXPECT_EQ(Editor().GetActiveMaterialId(), -1);
  for (int expected : {20000, 20001, 20002}) {
    EXPECT_EQ(Editor().AddNewMaterial(0, "", "", -1, -1, -1, 1, 1), expected);
  }
  // Emptying the manager also puts the id counter back to the start slot. The fixture does this
  // before each test, which is why the tests below can expect 20000 as their first id.
  MaterialManager::CleanMaterials();
  EXPECT_EQ(Editor().AddNewMaterial(0, "", "", -1, -1, -1, 1, 1), 20000);
}

// An id passed to UpdateFreeSlot counts as taken: after 20500 the next material gets 20501, and
// the lower 20100 and 3 do not pull the counter back. Marking 20502, exactly the id due next,
// skips it, so 20503 follows.
TEST_F(SceneEditorTest, FreeSlotOnlyMovesForward) {
  Editor().UpdateFreeSlot(20500);
  Editor().UpdateFreeSlot(20100);
  Editor().UpdateFreeSlot(3);
  EXPECT_EQ(Editor().AddNewMaterial(1, "", "", -1, -1, -1, 1, 1), 20501);
  Editor().UpdateFreeSlot(20502);
  EXPECT_EQ(Editor().AddNewMaterial(1, "", "", -1, -1, -1, 1, 1), 20503);
}

TEST_F(SceneEditorTest, RefusalsUseNoIdAndNoNode) {
  struct Case {
    char const* what;
    int kind;
    NodeType failing;  // 0: none
  };
  const std::vector<Case> cases = {
      {"kind 5", 5, 0}, {"kind -1", -1, 0}, {"engine refuses the material", 0, 17}, {"kind 3 refused", 3, 18}};
  for (Case const& c : cases) {
    if (c.failing) testing::failNodeCreation(c.failing);
    // Counted just before the call, so a node that is made and then abandoned on the way to the
    // refusal shows up as a higher count.
    const size_t items = liveItemCount();
    EXPECT_EQ(Editor().AddNewMaterial(c.kind, "X", "/tex/a.png", 1, 1, 1, 1, 1), -1) << c.what;
    EXPECT_EQ(liveItemCount(), items) << c.what;
    // The cases share one editor, so an id used up by any refusal would also fail the cases after
    // it.
    EXPECT_EQ(Editor().GetFreeSlot(), 20000) << c.what;
    // A node type refused for one case must not stay refused for the next, which has to fail for
    // its own reason.
    testing::resetFailureSwitches();
  }
}

// One call of AddNewMaterial and the graph it must produce. With colour_pin 0 the nodes are
// compared with those of a bare material, and with alpha false the opacity input must have the
// type the engine gave it.
struct KindCase {
  char const* what;
  int kind;
  std::string texture;
  Vec3<float> colour;
  NodeType type;
  PinId colour_pin;  // where the colour or image goes; 0: none
  NodeType on_pin;   // node type expected there (0: as the engine made it)
  bool alpha;        // an alpha image on the opacity pin
};

TEST_F(SceneEditorTest, KindsGetTheirColourOrTexture) {
  Vec3<float> const red{0.5f, 0.25f, 0.125f};
  Vec3<float> const none{-1, 0.5f, 0.5f};
  // A texture wins over a colour: kind 1 with red and a PNG ends up with an image on pin 30. PNG,
  // TIF and TIFF also bring an alpha image, in upper or lower case, while "/tex.png/wood" does
  // not, because a dot in a folder name is no extension. Kinds 2 and 4 ignore both colour and
  // texture.
  const std::vector<KindCase> cases = {
      {"kind 0 colour", 0, "", red, 17, 30, 33, false},
      {"kind 1 colour", 1, "", red, 16, 30, 33, false},
      {"kind 3 colour goes to 245", 3, "", red, 18, 245, 33, false},
      {"kind 1 PNG in any case", 1, "/tex/Wood.PNG", red, 16, 30, 34, true},
      {"kind 0 tif", 0, "/tex/wood.tif", none, 17, 30, 34, true},
      {"kind 0 tiff", 0, "wood.TIFF", none, 17, 30, 34, true},
      {"kind 0 jpg", 0, "wood.jpg", red, 17, 30, 34, false},
      {"kind 0 without extension", 0, "/tex.png/wood", red, 17, 30, 34, false},
      {"kind 3 texture goes to 145", 3, "/tex/wood.png", red, 18, 145, 34, true},
      {"kind 2 bare", 2, "/tex/wood.png", red, 19, 0, 0, false},
      {"kind 4 bare", 4, "/tex/wood.png", red, 20, 0, 0, false},
  };
  for (KindCase const& c : cases) {
    int const id = Editor().AddNewMaterial(c.kind, "Mat", c.texture, c.colour.x, c.colour.y, c.colour.z, 2, 3);
    ASSERT_GE(id, 20000) << c.what;
    ApiNode* node = MaterialManager::GetMaterialNode(id);
    ASSERT_NE(node, nullptr) << c.what;
    EXPECT_EQ(node->type(), c.type) << c.what;
    EXPECT_STREQ(node->name(), "Mat") << c.what;
    // The stored record must already include the inputs attached after the node was created, so it
    // is compared with a fresh one.
    EXPECT_EQ(MaterialManager::GetMaterialRecord(id), NodeUtils::NodeToStr(node, true)) << c.what;

    // A bare material is what the engine makes, with nothing of ours in it.
    ApiNode* plain = Make(c.type, true);
    plain->setName("Mat");
    if (c.colour_pin) {
      ApiNode* input = node->connectedNode(c.colour_pin);
      ASSERT_NE(input, nullptr) << c.what;
      EXPECT_EQ(input->type(), c.on_pin) << c.what;
      if (c.on_pin == 33) {
        EXPECT_EQ(input->getFloat3(185), c.colour) << c.what;
      }
      if (c.on_pin == 34) {
        EXPECT_EQ(input->getString(34), c.texture) << c.what;
        EXPECT_FALSE(input->getBool(124)) << c.what;
      }
    } else {
      EXPECT_EQ(NodeUtils::NodeToStr(node, false)["nodes"], NodeUtils::NodeToStr(plain, false)["nodes"]) << c.what;
    }
    // Asked first because the node types in the table need not all have an opacity pin.
    if (node->hasPin(kOpacity)) {
      ApiNode* opacity = node->connectedNode(kOpacity);
      ApiNode* plain_opacity = plain->connectedNode(kOpacity);
      if (c.alpha) {
        ASSERT_NE(opacity, nullptr) << c.what;
        EXPECT_EQ(opacity->type(), 35) << c.what;
        EXPECT_EQ(opacity->getString(34), c.texture) << c.what;
        EXPECT_FALSE(opacity->getBool(124)) << c.what;
      } else {
        // Either side may have nothing on the pin; 0 stands for that, so empty matches only empty.
        EXPECT_EQ(opacity ? opacity->type() : 0, plain_opacity ? plain_opacity->type() : 0) << c.what;
      }
    }
    // The comparison node was never given to the manager, so the test destroys it itself; the
    // material under the id stays with the manager.
    plain->destroy();
  }
}

// One negative channel is enough to mean no colour, whichever it is, and -0.5 counts as well as
// -1.
TEST_F(SceneEditorTest, NoColourLeavesTheInputAsTheEngineMadeIt) {
  for (Vec3<float> const& colour : {Vec3<float>{-1, 1, 1}, Vec3<float>{1, -0.5f, 1}, Vec3<float>{1, 1, -1}}) {
    int const id = Editor().AddNewMaterial(0, "", "", colour.x, colour.y, colour.z, 1, 1);
    ApiNode* node = MaterialManager::GetMaterialNode(id);
    ApiNode* plain = Make(17, true);
    EXPECT_EQ(NodeUtils::NodeToStr(node, true)["nodes"], NodeUtils::NodeToStr(plain, true)["nodes"]);
    EXPECT_STREQ(node->name(), plain->name());  // an empty name leaves the engine's
    plain->destroy();
  }
}

// Unlike a refused material node, a refused image costs only the texture: the material is still
// made, takes its id and gets a record.
TEST_F(SceneEditorTest, RefusedTextureNodesLeaveAUsableMaterial) {
  testing::failNodeCreation(34);
  testing::failNodeCreation(35);
  int const id = Editor().AddNewMaterial(1, "Mat", "/tex/wood.png", 1, 1, 1, 1, 1);
  ASSERT_EQ(id, 20000);
  ApiNode* node = MaterialManager::GetMaterialNode(id);
  ASSERT_NE(node, nullptr);
  ApiNode* input = node->connectedNode(30);
  // The pin may be empty or keep another node, as long as no image is on it.
  EXPECT_TRUE(input == nullptr || input->type() != 34);
  EXPECT_FALSE(MaterialManager::GetMaterialRecord(id).isNull());
}

// The path arrives on the image node unchanged, blank included, though no such file is expected
// there. The negative colour does not hold the texture back.
TEST_F(SceneEditorTest, TextureNeedNotExist) {
  const std::string texture = "/nowhere/at all/wood.png";
  int const id = Editor().AddNewMaterial(0, "", texture, -1, -1, -1, 1, 1);
  EXPECT_EQ(MaterialManager::GetMaterialNode(id)->connectedNode(30)->getString(34), texture);
}

}  // namespace
}  // namespace Vorlux
