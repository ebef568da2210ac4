// The material registry: nodes built lazily from records, links between
// SketchUp and scene materials, the swap and discard of nodes by the editor
// window, and the restore from the model's store.
#include "materials/mat_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "materials/editor/scene_editor.h"
#include "materials/loaders/vxs_loader.h"
#include "materials/ui_mat.h"
#include "materials_fixture.h"
#include "utils/message.h"

namespace Vorlux {
namespace {

using MaterialManagerTest = MaterialsTest;
using testing::isDestroyed;

// The id the next new scene material would get. Asking does not use it up, so tests can call this
// repeatedly; the cast keeps comparisons with int literals free of type mismatches.
int FreeSlot() { return static_cast<int>(MaterialManager::GetSceneEditor()->GetFreeSlot()); }

// The name a material's UI shows, or "<none>" without a UI material.
std::string UiName(int id) {
  // Keeps a missing UI material apart from one whose name is empty, which a record without a name
  // produces.
  std::shared_ptr<UiMat> ui = MaterialManager::GetUiMaterial(id);
  return ui ? ui->GetName() : "<none>";
}

// Every way a material is registered gives it a UI material with its name
// and the material id; every way it goes takes the UI material along.
TEST_F(MaterialManagerTest, UiMaterialsComeAndGoWithTheirMaterials) {
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  // Created: the given name, else the engine's name for the node.
  int const brick = editor->AddNewMaterial(0, "Brick", "", 1, 0, 0, 1, 1);
  int const unnamed = editor->AddNewMaterial(1, "", "", -1, -1, -1, 1, 1);
  EXPECT_EQ(UiName(brick), "Brick");
  // Without a given name, the UI material must show what the engine called the node, not an empty
  // string.
  EXPECT_EQ(UiName(unnamed), MaterialManager::GetMaterialNode(unnamed)->name());
  EXPECT_EQ(MaterialManager::GetUiMaterial(brick)->GetMaterialId(), brick);
  EXPECT_EQ(MaterialManager::GetUiMaterial(brick)->GetPreviewPath(), "");

  // Restored from the store, any positive id; the earlier ones are gone.
  Json::Value store;
  // The three ids cover a scene id, an id far below the scene range and a record that holds
  // nothing but a type.
  store["materials"]["20005"] = RecordOf("Kept");
  store["materials"]["3"] = RecordOf("Low");
  store["materials"]["20006"]["type"] = 17;  // a record without a name
  MaterialManager::SetMaterialsFromStr(Message::JsonToString(store));
  EXPECT_EQ(UiName(20005), "Kept");
  EXPECT_EQ(UiName(3), "Low");
  EXPECT_EQ(UiName(20006), "");
  // Restoring replaces the whole set, so the UI materials of the two created earlier must go
  // although nobody erased them one by one.
  EXPECT_EQ(UiName(brick), "<none>");
  EXPECT_EQ(UiName(unnamed), "<none>");

  // Library materials, and a re-import with fewer of them.
  Json::Value library(Json::arrayValue);
  library.append(RecordOf("Red"));
  library.append(RecordOf("Green"));
  // Library materials are numbered from 10000 in the order of the array, apart from scene
  // materials, which start at 20000.
  MaterialManager::GetVxsLoader()->AddExisting("/lib/a.vxs", library);
  EXPECT_EQ(UiName(10000), "Red");
  EXPECT_EQ(UiName(10001), "Green");
  library.resize(1);
  library[0] = RecordOf("Blue");
  // Importing the same path again reuses its ids from the start: 10000 turns from Red to Blue, and
  // 10001, which has no successor, loses its UI material.
  MaterialManager::GetVxsLoader()->AddExisting("/lib/a.vxs", library);
  EXPECT_EQ(UiName(10000), "Blue");
  EXPECT_EQ(UiName(10001), "<none>");

  // Erased, and cleaned (the id below both ranges too).
  MaterialManager::EraseMaterial(20005);
  EXPECT_EQ(UiName(20005), "<none>");
  MaterialManager::CleanMaterials();
  for (int id : {3, 10000, 20006}) EXPECT_EQ(UiName(id), "<none>") << id;
}

TEST_F(MaterialManagerTest, InitKeepsCompanionsAndResetsTheCategory) {
  SceneEditor* editor = MaterialManager::GetSceneEditor();
  VxsMaterialLoader* loader = MaterialManager::GetVxsLoader();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(loader, nullptr);
  // Moves the category off its starting value, so that the reset to 10001 by Init can be seen.
  MaterialManager::SetNextCategory(10042);
  ASSERT_TRUE(MaterialManager::Init());
  // Init must not replace the editor and the loader, since pointers to them fetched earlier would
  // then go stale.
  EXPECT_EQ(MaterialManager::GetSceneEditor(), editor);
  EXPECT_EQ(MaterialManager::GetVxsLoader(), loader);
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10001);
  EXPECT_EQ(editor->GetFreeSlot(), 20000);
  EXPECT_EQ(loader->GetNextSlot(), 10000);
}

TEST_F(MaterialManagerTest, NodeIsBuiltFromTheRecordOnceAndKept) {
  MaterialManager::SetMaterial(20001, RecordOf("Brick"));
  ApiNode* node = MaterialManager::GetMaterialNode(20001);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name(), "Brick");
  EXPECT_EQ(node->type(), 17);
  // A second lookup must give the same pointer; building anew each time would part the callers
  // from the node they edit.
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), node);
  // An id without a node or a record gives null instead of an empty material.
  EXPECT_EQ(MaterialManager::GetMaterialNode(20002), nullptr);
}

TEST_F(MaterialManagerTest, FailedBuildIsTriedAgain) {
  MaterialManager::SetMaterial(20001, RecordOf("Brick"));
  // Makes the engine fail to create nodes of type 17, the type these records carry, until it is
  // called again with false. The null from the failed attempt must not count as a final answer, so
  // the next lookup builds from the record again.
  testing::failNodeCreation(17);
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), nullptr);
  testing::failNodeCreation(17, false);
  EXPECT_NE(MaterialManager::GetMaterialNode(20001), nullptr);
}

TEST_F(MaterialManagerTest, NullNodeOrRecordRemovesTheEntry) {
  ApiNode* node = MakeMaterial("A");
  MaterialManager::SetMaterial(20001, node);
  // An empty object is still a record, unlike a null value, and storing it must not push out the
  // live node.
  MaterialManager::SetMaterial(20001, Json::Value(Json::objectValue));
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), node);
  MaterialManager::SetMaterial(20001, static_cast<ApiNode*>(nullptr));
  // The record is still there: a fresh node is built from it.
  ApiNode* rebuilt = MaterialManager::GetMaterialNode(20001);
  EXPECT_NE(rebuilt, node);
  // Node and record are separate entries under one id. Both have to be removed before a lookup
  // gives null; with the record left, the lookup above built a new node.
  MaterialManager::SetMaterial(20001, static_cast<ApiNode*>(nullptr));
  MaterialManager::SetMaterial(20001, Json::Value());
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), nullptr);
  EXPECT_TRUE(MaterialManager::GetMaterialRecord(20001).isNull());
}

TEST_F(MaterialManagerTest, EraseForgetsNodeAndRecordWithoutDestroying) {
  ApiNode* node = MakeMaterial("A");
  MaterialManager::SetMaterial(20001, node);
  MaterialManager::SetMaterial(20001, RecordOf("A"));
  MaterialManager::EraseMaterial(20001);
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), nullptr);
  // Erasing gives up the registry's hold on the node and no more, so a caller that still has the
  // pointer can go on using it.
  EXPECT_FALSE(isDestroyed(node));
}

TEST_F(MaterialManagerTest, CleanDestroysNodesOnceAndResetsCounters) {
  ApiNode* shared = MakeMaterial("Shared");
  ApiNode* own = MakeMaterial("Own");
  MaterialManager::SetMaterial(20000, shared);
  // One node under two ids: the clean-up has to notice the repeat, or it would destroy the same
  // node twice.
  MaterialManager::SetMaterial(20001, shared);
  MaterialManager::SetMaterial(20002, own);
  MaterialManager::SetMaterial(20002, RecordOf("Own"));
  MaterialManager::LinkSuWithVorlux(7, 20002);
  // Setting a material under a chosen id goes past the slot counter, so the counter is raised by
  // hand. It then stands at 20003, and the clean-up, which covers the ids handed out so far,
  // reaches 20002.
  MaterialManager::GetSceneEditor()->UpdateFreeSlot(20002);
  MaterialManager::SetUiMaterial(20001, std::make_shared<UiMat>("Shared", 20001));
  MaterialManager::SetUiMaterial(30000, std::make_shared<UiMat>("Beyond", 30000));
  MaterialManager::SetNextCategory(10005);

  MaterialManager::CleanMaterials();
  EXPECT_TRUE(isDestroyed(shared));
  EXPECT_TRUE(isDestroyed(own));
  for (int id : {20000, 20001, 20002}) EXPECT_EQ(MaterialManager::GetMaterialNode(id), nullptr) << id;
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(7), -1);
  EXPECT_EQ(FreeSlot(), 20000);
  EXPECT_EQ(MaterialManager::GetUiMaterial(20001), nullptr);
  EXPECT_NE(MaterialManager::GetUiMaterial(30000), nullptr);  // past the handed-out ids
  // Cleaning leaves the category counter alone, whereas Init sets it back.
  EXPECT_EQ(MaterialManager::GetNextCategory(), 10005);
  // The clean-up did not reach this id, so the test removes the entry itself and keeps it from
  // leaking into later tests.
  MaterialManager::SetUiMaterial(30000, nullptr);
  EXPECT_EQ(MaterialManager::GetUiMaterial(30000), nullptr);
}

TEST_F(MaterialManagerTest, CleanupForgetsNodesWithoutDestroyingThem) {
  ApiNode* node = MakeMaterial("A");
  MaterialManager::SetMaterial(20001, node);
  MaterialManager::Cleanup();
  // Unlike CleanMaterials, which destroys the nodes, Cleanup just drops the pointers.
  EXPECT_FALSE(isDestroyed(node));
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), nullptr);
  EXPECT_NE(MaterialManager::GetSceneEditor(), nullptr);
}

// --- links

struct LinkStep {
  // Steps run in order, since what a link does depends on the links made before it.
  int su_id;
  int vor_id;  // -1: unlink su_id
};
struct LinkCase {
  char const* what;
  std::vector<LinkStep> steps;
  std::vector<std::pair<int, int>> expected;  // su id -> link
};

TEST_F(MaterialManagerTest, LinksStayOneToOne) {
  // The rule is one partner on either side, and scene ids from 20000 up. In the last case, 1 takes
  // 20001 and then 20002, which frees 20001 for 3. When 3 moves on to 20002 it takes that from 1,
  // so 1 ends with no link and 3 with 20002. A refused link, as with 15000, leaves the existing
  // one in place.
  const std::vector<LinkCase> cases = {
      {"plain link", {{1, 20001}}, {{1, 20001}, {2, -1}}},
      {"second SketchUp material takes the scene material", {{1, 20001}, {2, 20001}}, {{1, -1}, {2, 20001}}},
      {"relink moves the SketchUp material", {{1, 20001}, {1, 20002}, {2, 20001}}, {{1, 20002}, {2, 20001}}},
      {"library material is never linked", {{1, 20001}, {1, 15000}}, {{1, 20001}}},
      {"below the library range neither", {{1, 19999}, {2, 3}}, {{1, -1}, {2, -1}}},
      {"unlink", {{1, 20001}, {1, -1}, {2, 20001}}, {{1, -1}, {2, 20001}}},
      {"unlink of an unlinked id", {{1, -1}}, {{1, -1}}},
      {"old partner freed by a relink can be linked again",
       {{1, 20001}, {1, 20002}, {3, 20001}, {3, 20002}},
       {{1, -1}, {3, 20002}}},
  };
  for (LinkCase const& c : cases) {
    // Links from the case before would otherwise still be there and change the outcome of the
    // steps.
    MaterialManager::CleanMaterials();
    for (LinkStep const& step : c.steps) {
      if (step.vor_id == -1) {
        MaterialManager::UnlinkSuFromVorlux(step.su_id);
      } else {
        MaterialManager::LinkSuWithVorlux(step.su_id, step.vor_id);
      }
    }
    for (auto const& e : c.expected) {
      EXPECT_EQ(MaterialManager::GetSuToVorluxLink(e.first), e.second) << c.what << ", su " << e.first;
    }
  }
}

TEST_F(MaterialManagerTest, UnlinkFreesTheSceneMaterialForOthers) {
  // The inverse map must lose the pair too: linking another SketchUp
  // material afterwards must not unlink anything it should not.
  MaterialManager::LinkSuWithVorlux(1, 20001);
  MaterialManager::LinkSuWithVorlux(2, 20002);
  MaterialManager::UnlinkSuFromVorlux(1);
  MaterialManager::LinkSuWithVorlux(1, 20002);  // takes 20002 from 2
  // This step would expose a stale inverse entry. If 20001 were still noted as belonging to 1,
  // linking it to 3 would first unlink 1 and so destroy the new pair of 1 and 20002.
  MaterialManager::LinkSuWithVorlux(3, 20001);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(1), 20002);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(2), -1);
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(3), 20001);
}

// --- the editor window's swap and discard

TEST_F(MaterialManagerTest, ReplaceUpdatesEveryIdOfTheOldNode) {
  ApiNode* old_node = MakeMaterial("Old");
  ApiNode* other = MakeMaterial("Other");
  ApiNode* new_node = MakeMaterial("New Brick");
  // The old node sits under two ids, entered out of order and with another material between them,
  // so a replacement that stops at the first match fails.
  MaterialManager::SetMaterial(20003, old_node);
  MaterialManager::SetMaterial(20001, old_node);
  MaterialManager::SetMaterial(20002, other);
  MaterialManager::SetMaterial(20002, RecordOf("Other"));
  auto ui = std::make_shared<UiMat>("Old", 20001);
  MaterialManager::SetUiMaterial(20001, ui);

  MaterialManager::ReplaceVorluxMaterial(old_node, new_node);
  // The record has to be rewritten from the new node. With the old record kept, a later rebuild or
  // save would bring the replaced material back.
  const Json::Value expected = NodeUtils::NodeToStr(new_node, true);
  for (int id : {20001, 20003}) {
    EXPECT_EQ(MaterialManager::GetMaterialNode(id), new_node) << id;
    EXPECT_EQ(MaterialManager::GetMaterialRecord(id), expected) << id;
  }
  EXPECT_EQ(MaterialManager::GetMaterialNode(20002), other);
  EXPECT_EQ(MaterialManager::GetMaterialRecord(20002)["name"], "Other");
  // The name changes on the UI object that was registered, so whoever shares the pointer sees it
  // too.
  EXPECT_EQ(ui->GetName(), "New Brick");
}

TEST_F(MaterialManagerTest, ReplaceKeepsTheUiNameForAnUnnamedNode) {
  ApiNode* old_node = MakeMaterial("Old");
  ApiNode* new_node = MakeMaterial("");
  MaterialManager::SetMaterial(20001, old_node);
  auto ui = std::make_shared<UiMat>("Old", 20001);
  MaterialManager::SetUiMaterial(20001, ui);
  MaterialManager::ReplaceVorluxMaterial(old_node, new_node);
  // The swap itself takes place as usual; just the empty name is not passed on to the UI.
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), new_node);
  EXPECT_EQ(ui->GetName(), "Old");
}

// The editor window swaps a material for the link node that stands for its
// sandbox copy: the UI keeps showing the material's name, not the link's.
TEST_F(MaterialManagerTest, ReplaceByALinkNodeShowsTheLinkedMaterialsName) {
  ApiNode* old_node = MakeMaterial("Red lacquer");
  ApiNode* copy = MakeMaterial("Red lacquer copy");
  ApiNode* link = Make(30007, true);
  ASSERT_NE(link, nullptr);
  link->setName("Link to Leg etc");
  // The link refers to its material through pin 82. The UI name is read from the node connected
  // there, which is why the link's own name must not appear below.
  ASSERT_TRUE(link->connectTo(82, copy, true, false));
  MaterialManager::SetMaterial(20001, old_node);
  auto ui = std::make_shared<UiMat>("Red lacquer", 20001);
  MaterialManager::SetUiMaterial(20001, ui);

  MaterialManager::ReplaceVorluxMaterial(old_node, link);
  EXPECT_EQ(MaterialManager::GetMaterialNode(20001), link);
  EXPECT_EQ(ui->GetName(), "Red lacquer copy");

  // A link with nothing on its pin leaves the name alone.
  ApiNode* empty_link = Make(30007, true);
  MaterialManager::ReplaceVorluxMaterial(link, empty_link);
  EXPECT_EQ(ui->GetName(), "Red lacquer copy");
}

TEST_F(MaterialManagerTest, ReplaceWithNullsLosesNoRecord) {
  // A failed rebuild is cached as a null node: a null "old node" must not
  // hand every such id the new node.
  MaterialManager::SetMaterial(20001, RecordOf("Broken"));
  // Leaves a null node stored under 20001 next to its record, the state in which a null old node
  // would seem to match.
  testing::failNodeCreation(17);
  ASSERT_EQ(MaterialManager::GetMaterialNode(20001), nullptr);
  testing::failNodeCreation(17, false);
  ApiNode* stray = MakeMaterial("Stray");
  // Must do nothing. Were null taken as a match, 20001 would get the stray node and its record
  // would be overwritten.
  MaterialManager::ReplaceVorluxMaterial(nullptr, stray);
  ApiNode* rebuilt = MaterialManager::GetMaterialNode(20001);
  EXPECT_NE(rebuilt, stray);
  EXPECT_STREQ(rebuilt->name(), "Broken");

  // No new node: the old one is forgotten and its record kept.
  MaterialManager::ReplaceVorluxMaterial(rebuilt, nullptr);
  // The record can't be rewritten from a null node, so it stays as it was, and the next lookup
  // builds a new node from it.
  EXPECT_EQ(MaterialManager::GetMaterialRecord(20001)["name"], "Broken");
  ApiNode* again = MaterialManager::GetMaterialNode(20001);
  EXPECT_NE(again, rebuilt);
  EXPECT_STREQ(again->name(), "Broken");
}

TEST_F(MaterialManagerTest, DiscardKeepsTheRecordForAFreshNode) {
  MaterialManager::SetMaterial(20001, RecordOf("Brick"));
  MaterialManager::SetMaterial(20002, RecordOf("Tile"));
  ApiNode* first = MaterialManager::GetMaterialNode(20001);
  ApiNode* tile = MaterialManager::GetMaterialNode(20002);
  // Puts the same node under an id that has no record, to show both outcomes of one discard: 20001
  // can be rebuilt, 20005 can't.
  MaterialManager::SetMaterial(20005, first);
  MaterialManager::DiscardVorluxMaterial(first);
  EXPECT_EQ(MaterialManager::GetMaterialNode(20005), nullptr);  // no record to rebuild from
  ApiNode* fresh = MaterialManager::GetMaterialNode(20001);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, first);
  EXPECT_STREQ(fresh->name(), "Brick");
  // The other material keeps its very node, so the discard does not throw away more than it was
  // asked to.
  EXPECT_EQ(MaterialManager::GetMaterialNode(20002), tile);
}

// --- the model's store

struct StoreCase {
  char const* what;
  std::string text;
  std::vector<int> present;  // ids with a record afterwards
  // Ids that give no node afterwards. A lookup builds from a record if there is one, so a null
  // rules out both.
  std::vector<int> absent;
  // One past the highest restored id, and at least 20000: ids 20005 and 3 give 20006. The value -1
  // means that the slot is not compared.
  int free_slot;
};

TEST_F(MaterialManagerTest, StoreReplacesTheMaterials) {
  const std::string brick = Message::JsonToString(RecordOf("Brick"));
  // Member names are read as a leading number: white space and a plus sign may come first, and
  // trailing text is ignored, so " +20007x" is 20007. Names without a number, ids that are not
  // positive, ids too large for an int and null records are skipped. A root or a materials member
  // of the wrong kind counts as a store with no materials, not as an unreadable one.
  const std::vector<StoreCase> cases = {
      {"ids of every sign",
       "{\"materials\": {\"20005\": " + brick + ", \"3\": " + brick + ", \"0\": " + brick + ", \"-2\": " + brick + "}}",
       {20005, 3},
       {0, -2, 20000},
       20006},
      {"no materials member", "{\"other\": 1}", {}, {20000, 20001}, 20000},
      {"null materials member", "{\"materials\": null}", {}, {20000}, 20000},
      {"null member and names that are no number",
       "{\"materials\": {\"20001\": null, \"abc\": " + brick + ", \"\": " + brick + "}}",
       {},
       {20001},
       20000},
      {"white space, sign and trailing text", "{\"materials\": {\" +20007x\": " + brick + "}}", {20007}, {}, 20008},
      {"comments are allowed", "// store\n{\"materials\": {/* one */ \"20002\": " + brick + "}}", {20002}, {}, 20003},
      {"root that is no object", "[1, 2]", {}, {20000, 20001}, 20000},
      {"materials that are no object", "{\"materials\": [" + brick + "]}", {}, {20000, 20001}, 20000},
      {"ids past the int range are skipped", "{\"materials\": {\"99999999999\": " + brick + "}}", {}, {}, 20000},
      {"the largest id", "{\"materials\": {\"2147483647\": " + brick + "}}", {INT_MAX}, {}, -1},
  };
  for (StoreCase const& c : cases) {
    // Something to replace.
    MaterialManager::CleanMaterials();
    // The two old entries differ on purpose: one is a record without a node, the other a node
    // without a record. Both kinds must be gone after the restore.
    MaterialManager::SetMaterial(20000, RecordOf("Before"));
    MaterialManager::SetMaterial(20001, MakeMaterial("Live"));
    MaterialManager::LinkSuWithVorlux(1, 20000);

    MaterialManager::SetMaterialsFromStr(c.text);
    for (int id : c.present) {
      EXPECT_EQ(MaterialManager::GetMaterialRecord(id)["name"], "Brick") << c.what << ", id " << id;
    }
    for (int id : c.absent) {
      EXPECT_EQ(MaterialManager::GetMaterialNode(id), nullptr) << c.what << ", id " << id;
    }
    // The link belonged to the replaced materials, and must not carry over to a restored one that
    // happens to have the same id.
    EXPECT_EQ(MaterialManager::GetSuToVorluxLink(1), -1) << c.what;
    if (c.free_slot != -1) {
      EXPECT_EQ(MaterialManager::GetSceneEditor()->GetFreeSlot(), c.free_slot) << c.what;
    }
  }
}

TEST_F(MaterialManagerTest, RestoredMaterialsAreBuiltOnFirstUse) {
  const std::string brick = Message::JsonToString(RecordOf("Brick"));
  const size_t before = testing::liveItemCount();
  MaterialManager::SetMaterialsFromStr("{\"materials\": {\"20004\": " + brick + "}}");
  // Reading the store creates no engine items, so a model with many materials costs nothing in the
  // engine until they are used.
  EXPECT_EQ(testing::liveItemCount(), before);
  ApiNode* node = MaterialManager::GetMaterialNode(20004);
  ASSERT_NE(node, nullptr);
  EXPECT_STREQ(node->name(), "Brick");
}

TEST_F(MaterialManagerTest, LargestRestoredIdLeavesNoIdToHandOut) {
  const std::string brick = Message::JsonToString(RecordOf("Brick"));
  MaterialManager::SetMaterialsFromStr("{\"materials\": {\"2147483647\": " + brick + "}}");
  // The next id would be INT_MAX + 1, which no int can hold. The call has to report -1 instead of
  // wrapping round to an id that is negative or in use.
  EXPECT_EQ(MaterialManager::GetSceneEditor()->AddNewMaterial(0, "New", "", -1, -1, -1, 1, 1), -1);
  EXPECT_EQ(MaterialManager::GetMaterialRecord(INT_MAX)["name"], "Brick");
  // The ids to clean now run up to INT_MAX itself, so a loop with an int counter that steps past
  // the last id would overflow and might not end.
  MaterialManager::CleanMaterials();  // a range that ends past every int
  EXPECT_EQ(MaterialManager::GetSceneEditor()->GetFreeSlot(), 20000);
}

TEST_F(MaterialManagerTest, EmptyStoreEmptiesUnreadableStoreKeeps) {
  MaterialManager::SetMaterial(20000, RecordOf("Kept"));
  MaterialManager::LinkSuWithVorlux(1, 20000);
  // Moves the free slot to 20001, away from its starting value, so that an unwanted reset can be
  // told from no change.
  MaterialManager::GetSceneEditor()->UpdateFreeSlot(20000);
  for (char const* text : {"{", "{\"materials\": ", "not json"}) {
    // Record, link and slot are checked together, because text that can't be read must be refused
    // before the old state is cleared, not halfway through.
    MaterialManager::SetMaterialsFromStr(text);
    EXPECT_EQ(MaterialManager::GetMaterialRecord(20000)["name"], "Kept") << text;
    EXPECT_EQ(MaterialManager::GetSuToVorluxLink(1), 20000) << text;
    EXPECT_EQ(FreeSlot(), 20001) << text;
  }
  // Nested past the reader's limit: unreadable, not a crash.
  MaterialManager::SetMaterialsFromStr(std::string(5000, '[') + std::string(5000, ']'));
  EXPECT_EQ(MaterialManager::GetMaterialRecord(20000)["name"], "Kept");

  MaterialManager::SetMaterialsFromStr("");
  EXPECT_TRUE(MaterialManager::GetMaterialRecord(20000).isNull());
  EXPECT_EQ(MaterialManager::GetSuToVorluxLink(1), -1);
  // With no materials left, numbering starts over at the bottom of the scene range.
  EXPECT_EQ(FreeSlot(), 20000);
}

}  // namespace
}  // namespace Vorlux
