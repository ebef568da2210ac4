// Moves and visibility toggles are re-walked by stepping over what did not
// change: after a move each placement keeps its place in its record, so
// only the matrices below the moved instances are computed and written
// where they are; after a toggle the old entries are copied, less those of
// what is hidden now, with what shows now computed. Against a whole walk
// of the same mirror, on a model where steps over siblings, inherited
// materials, several placements per instance, hidden instances and
// definitions placed at more than one depth all shift the places.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "../mirror_fixture.h"

namespace Vorlux {
namespace {

class MovingRewalkTest : public MirrorTest {
 protected:
  static std::shared_ptr<Instance> Placed(int id, int definition_id, int material_id, std::vector<Float4x4> locals) {
    InstanceRecord record;
    record.id = id;
    record.definition_id = definition_id;
    record.material_id = material_id;
    auto instance = std::make_shared<Instance>(record, std::move(locals));
    SketchupManager::SetEntity(id, instance);
    return instance;
  }

  static bool Move(int id, float x, float y) {
    auto instance = SketchupManager::GetInstance(id);
    return instance && instance->SetTransform(Translation(x, y, 0));
  }

  static bool Show(int id, bool visible) {
    auto instance = SketchupManager::GetInstance(id);
    return instance && instance->SetVisible(visible);
  }
};

TEST_F(MovingRewalkTest, MovedAndToggledInstancesAreWrittenWhereAWholeWalkPutsThem) {
  struct Case {
    char const* what;
    std::function<void()> edit;
  };
  // Parts 30 and 31; shelf 20 holds 101 (30), 102 (31, hidden), 103 (30,
  // three placements), 104 (31, material 7), 105 (30); rack 21 holds 111
  // (shelf), 112 (30), 113 (shelf, material 8). Top level: racks 1 and 2,
  // shelf 3, part 4, rack 5 (material 9).
  const Case cases[] = {
      {"a shelf's child between siblings of its definition", [] { Move(105, 5, 0.5f); }},
      {"a child with several placements", [] { Move(103, 3, 0.25f); }},
      {"a child under an inherited material", [] { Move(104, 4, 0.75f); }},
      {"a rack's shelf", [] { Move(113, 13, 0.5f); }},
      {"a hidden child", [] { Move(102, 2, 0.5f); }},
      {"a top-level rack", [] { Move(2, 200, 0.5f); }},
      {"moves at every depth at once",
       [] {
         Move(101, 1, 0.125f);
         Move(112, 12, 0.5f);
         Move(4, 40, 0.5f);
         Move(113, 14, 0.5f);
       }},
      {"a shelf's child hidden", [] { Show(105, false); }},
      {"a hidden child shown", [] { Show(102, true); }},
      {"a child with several placements hidden (they still place)", [] { Show(103, false); }},
      {"a child hidden and shown again", [] { Show(101, false) && Show(101, true); }},
      {"a rack's shelf hidden and another moved",
       [] {
         Show(111, false);
         Move(112, 12, 0.5f);
       }},
      {"a top-level rack hidden", [] { Show(2, false); }},
      {"a child hidden below a moved shelf", [] { Show(104, false) && Move(113, 13, 0.5f); }},
      {"a child hidden, applied, then shown",
       [] {
         Show(105, false);
         ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
         Show(105, true);
       }},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    VorluxManager::InitGeometryGroup();
    AddMaterial(7, true);
    AddMaterial(8, true);
    AddMaterial(9, true);
    AddDefinition(30);
    ASSERT_EQ(Stream(30, 1), 1);
    AddDefinition(31);
    ASSERT_EQ(Stream(31, 1), 1);
    AddDefinition(20, {101, 102, 103, 104, 105});
    AddDefinition(21, {111, 112, 113});
    AddInstance(101, 30, -1, Translation(0.1f, 0, 0));
    AddInstance(102, 31, -1, Translation(0.2f, 0, 0))->SetVisible(false);
    Placed(103, 30, -1, {Translation(0.3f, 0, 0), Translation(0.31f, 0, 0), Translation(0.32f, 0, 0)});
    AddInstance(104, 31, 7, Translation(0.4f, 0, 0));
    AddInstance(105, 30, -1, Translation(0.5f, 0, 0));
    AddInstance(111, 20, -1, Translation(0, 1, 0));
    AddInstance(112, 30, -1, Translation(0, 2, 0));
    AddInstance(113, 20, 8, Translation(0, 3, 0));
    AddInstance(1, 21, -1, Translation(10, 0, 0));
    AddInstance(2, 21, -1, Translation(20, 0, 0));
    AddInstance(3, 20, -1, Translation(30, 0, 0));
    AddInstance(4, 30, -1, Translation(40, 0, 0));
    AddInstance(5, 21, 9, Translation(50, 0, 0));
    TopLevel({1, 2, 3, 4, 5});
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());

    c.edit();
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_FALSE(SketchupManager::LastApplication().full);
    std::vector<std::vector<float>> const moved = GroupTranslations();

    TopLevel({1, 2, 3, 4, 5});
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    ASSERT_TRUE(SketchupManager::LastApplication().full);
    EXPECT_EQ(moved, GroupTranslations());
  }
}

}  // namespace
}  // namespace Vorlux
