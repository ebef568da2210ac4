// Registry edits the application follows without walking the whole model
// (a top-level instance deleted, a child list changed, an instance added),
// against what a whole walk of the same mirror gives, and the edits it must
// not follow that way.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "../mirror_fixture.h"
#include "sketchup/entity.h"

namespace Vorlux {
namespace {

class RegistryEditsTest : public MirrorTest {
 protected:
  // As the front end adds one: through the registry's own add.
  static void AddLikeTheFrontEnd(int id, int definition_id, float x) {
    InstanceRecord record;
    record.id = id;
    record.definition_id = definition_id;
    record.material_id = -1;
    record.transform = Translation(x, 0, 0);
    Instance::Add(record, {}, false);
  }
};

TEST_F(RegistryEditsTest, EditsAreFollowedOrWalkedWholeAndGiveTheWholeWalksScene) {
  struct Case {
    char const* what;
    std::function<void()> edit;
    bool whole;                  // the application walks the whole model
    std::vector<int> gone;       // instances no longer registered after it
    std::vector<int> kept = {};  // instances still registered after it
  };
  // The model: part 30 placed by top-level 1, 2 and (twice) 4; assembly 20
  // (top-level 3) holding 5 and 6; definition 40, placed nowhere, listing 6.
  const Case cases[] = {
      {"a top-level instance deleted", [] { Entity::Delete(1); }, false, {1}},
      {"a top-level instance listed twice deleted", [] { Entity::Delete(4); }, false, {4}},
      {"a nested instance deleted", [] { Entity::Delete(5); }, true, {5}},
      {"a child replaced by a new instance",
       [] {
         AddLikeTheFrontEnd(7, 30, 70);
         Definition::Update(20, {}, {7, 6});
       },
       false,
       {5},
       {6, 7}},
      {"a child dropped that another list still names", [] { Definition::Update(20, {}, {5}); }, false, {}, {5, 6}},
      {"children reordered and one listed twice",
       [] {
         Definition::Update(20, {}, {6, 5, 6});
       },
       false,
       {},
       {5, 6}},
      {"an instance added that no list names", [] { AddLikeTheFrontEnd(8, 30, 80); }, false, {8}},
      // The top-level list still names 4 once: registering it again places it.
      {"a deleted id registered again",
       [] {
         Entity::Delete(4);
         ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
         AddLikeTheFrontEnd(4, 30, 44);
       },
       true,
       {},
       {4}},
      {"a child list naming an id not registered yet, then the id",
       [] {
         Definition::Update(20, {}, {5, 6, 9});
         ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
         AddLikeTheFrontEnd(9, 30, 90);
       },
       true,
       {},
       {9}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    VorluxManager::InitGeometryGroup();
    AddDefinition(30);
    ASSERT_EQ(Stream(30, 1), 1);
    AddDefinition(20, {5, 6});
    AddDefinition(40, {6});
    AddInstance(1, 30, -1, Translation(10, 0, 0));
    AddInstance(2, 30, -1, Translation(20, 0, 0));
    AddInstance(3, 20, -1, Translation(0, 0, 0));
    AddInstance(4, 30, -1, Translation(40, 0, 0));
    AddInstance(5, 30, -1, Translation(50, 0, 0));
    AddInstance(6, 30, -1, Translation(60, 0, 0));
    TopLevel({1, 2, 3, 4, 4});
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());

    c.edit();
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(SketchupManager::LastApplication().full, c.whole);
    for (int id : c.gone) EXPECT_FALSE(SketchupManager::IsEntityValid(id)) << id;
    for (int id : c.kept) EXPECT_TRUE(SketchupManager::IsEntityValid(id)) << id;
    std::vector<std::vector<float>> const followed = GroupTranslations();

    // The same mirror walked whole: listing the top level again forces it.
    TopLevel(SketchupManager::GetRoot()->ChildIds());
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    ASSERT_TRUE(SketchupManager::LastApplication().full);
    EXPECT_EQ(followed, GroupTranslations());
  }
}

// The deleted ids the application keeps (a registered id again takes the
// whole walk) are bounded: instances added and deleted for ever, with no
// whole walk between, end in one that forgets them.
TEST_F(RegistryEditsTest, DeletedIdsKeptAreBounded) {
  struct Case {
    int cycles;
    bool whole;
  };
  for (Case const c : {Case{1000, false}, Case{70000, true}}) {
    SCOPED_TRACE(c.cycles);
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    VorluxManager::InitGeometryGroup();
    AddDefinition(30);
    ASSERT_EQ(Stream(30, 1), 1);
    AddInstance(1, 30, -1, Translation(10, 0, 0));
    TopLevel({1});
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    for (int k = 0; k < c.cycles; ++k) {
      AddLikeTheFrontEnd(1000 + k, 30, 0);
      Entity::Delete(1000 + k);
    }
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(SketchupManager::LastApplication().full, c.whole);
    EXPECT_EQ(GroupTranslations(), (std::vector<std::vector<float>>{{10, 0}}));
  }
}

}  // namespace
}  // namespace Vorlux
