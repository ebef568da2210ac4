// Instances' edit transform folding, and the placement records: material
// map wiring per slot, scatter matrices and placement ids.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mirror_fixture.h"

namespace Vorlux {
namespace {

using InstanceTest = MirrorTest;

TEST_F(InstanceTest, EditTransformIsFoldedInOnce) {
  Instance i(1);
  i.SetTransform(Translation(0, 2, 0));
  i.SetEditFlag(true);
  i.SetEditMatrix(Translation(1, 0, 0));  // 1 m along host X
  i.UpdateTransform();
  EXPECT_EQ(i.Transform(), Translation(1, 2, 0)) << "own transform first, then the edit transform";
  EXPECT_TRUE(i.EditMatrix().IsIdentity());
  i.UpdateTransform();
  EXPECT_EQ(i.Transform(), Translation(1, 2, 0)) << "folded in once only";

  // Out of edit mode a pending edit matrix is dropped, not applied.
  Instance j(2);
  j.SetEditMatrix(Translation(5, 0, 0));
  j.UpdateTransform();
  EXPECT_TRUE(j.Transform().IsIdentity());
  EXPECT_TRUE(j.EditMatrix().IsIdentity());
}

// The edit matrix and the placements share storage that an instance has
// only while one of them differs from its default: dropping one keeps the
// other.
TEST_F(InstanceTest, EditMatrixAndPlacementsKeepEachOther) {
  std::vector<Float4x4> const two = {Translation(1, 0, 0), Translation(2, 0, 0)};

  Instance folded(1);  // placements, then an edit matrix folded in
  folded.SetPlacements(two);
  folded.SetEditFlag(true);
  folded.SetEditMatrix(Translation(0, 3, 0));
  folded.UpdateTransform();
  EXPECT_EQ(folded.Transform(), Translation(0, 3, 0));
  EXPECT_TRUE(folded.EditMatrix().IsIdentity());
  EXPECT_EQ(folded.Placements(), two) << "folding the edit matrix keeps the placements";

  Instance emptied(2);  // an edit matrix, then the placements emptied
  emptied.SetEditMatrix(Translation(0, 0, 4));
  emptied.SetPlacements(two);
  EXPECT_TRUE(emptied.SetPlacements({}));
  EXPECT_TRUE(emptied.Placements().empty());
  EXPECT_EQ(emptied.EditMatrix(), Translation(0, 0, 4)) << "emptying the placements keeps the edit matrix";
  EXPECT_FALSE(emptied.SetPlacements({}));
  EXPECT_TRUE(emptied.SetEditMatrix(Float4x4()));
  EXPECT_TRUE(emptied.EditMatrix().IsIdentity());
  EXPECT_TRUE(emptied.Placements().empty());

  // An identity with negative zeros equals the identity but is not its
  // bits: in edit mode there is nothing to fold, out of it the pass writes
  // the exact identity.
  Float4x4 negative_zeros;
  for (int k : {1, 4, 12}) negative_zeros[k] = -0.0f;
  Float4x4 const identity;
  for (bool edit : {true, false}) {
    Instance signed_zeros(3);
    signed_zeros.SetEditFlag(edit);
    signed_zeros.SetEditMatrix(Translation(1, 1, 1));
    signed_zeros.SetEditMatrix(negative_zeros);
    signed_zeros.UpdateTransform();
    EXPECT_TRUE(signed_zeros.Transform().IsIdentity()) << edit;
    bool const exact = std::memcmp(signed_zeros.EditMatrix().Data(), identity.Data(), sizeof(float) * 16) == 0;
    EXPECT_EQ(exact, !edit) << edit;
  }
}

TEST_F(InstanceTest, MaterialMapConnectsEverySlot) {
  struct Case {
    char const* what;
    bool slot_nodes;     // the two slot materials have engine nodes
    bool fallback_node;  // the record's material for unpainted faces
  };
  const Case cases[] = {
      {"slot nodes, no fallback", true, false},
      {"no slot nodes, no fallback", false, false},
      {"no slot nodes, a fallback", false, true},
  };
  for (Case const& c : cases) {
    auto a = AddMaterial(3, c.slot_nodes);
    auto b = AddMaterial(4, c.slot_nodes);
    auto fallback = AddMaterial(8, c.fallback_node);
    auto d = AddDefinition(10);
    ASSERT_EQ(Stream(10, 2, {{1, 3, 0, 1}, {2, 4, 1, 2}}), 1);
    d->AddInstance(Float4x4(), 8);
    MeshMaterialMap& record = *d->material_maps.at(8);
    EXPECT_EQ(record.material, fallback->GetNode()) << c.what;
    record.GetGeometry();
    ApiNode* map = record.material_map;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->connectedNode(59), d->MeshNode()) << c.what;
    EXPECT_EQ(map->connectedNodeIx(1), c.slot_nodes ? a->GetNode() : fallback->GetNode()) << c.what;
    EXPECT_EQ(map->connectedNodeIx(2), c.slot_nodes ? b->GetNode() : fallback->GetNode()) << c.what;
  }
}

TEST_F(InstanceTest, MapMaterialBeforeTheNodesExistDoesNothing) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1), 1);
  d->AddInstance(Float4x4(), -1);
  d->material_maps.at(-1)->MapMaterial();
  EXPECT_EQ(d->material_maps.at(-1)->material_map, nullptr);
}

TEST_F(InstanceTest, ScatterCarriesEveryPlacementAndItsId) {
  auto d = AddDefinition(10);
  ASSERT_EQ(Stream(10, 1), 1);
  const Float4x4 placements[] = {Float4x4(), Translation(1, 2, 3), Translation(-4, 0, 0.5f)};
  for (Float4x4 const& p : placements) d->AddInstance(p, 5);
  MeshMaterialMap& record = *d->material_maps.at(5);
  EXPECT_EQ(record.count, 3);
  record.Evaluate();
  record.material_map->set(280, int32_t{40}, true);
  ApiNode* scatter = record.GetGeometry();
  ASSERT_NE(scatter, nullptr);
  EXPECT_EQ(scatter->connectedNode(59), record.material_map);
  auto const matrices = scatter->getMatrixArray(170);
  ASSERT_EQ(matrices.size(), 3u);
  EXPECT_EQ(matrices[0], gIdentityMatrixF);
  // Host translation (tx, ty, tz) is engine column 3 = (tx, tz, -ty).
  EXPECT_EQ(matrices[1][0][3], 1.0f);
  EXPECT_EQ(matrices[1][1][3], 3.0f);
  EXPECT_EQ(matrices[1][2][3], -2.0f);
  EXPECT_EQ(matrices[2][1][3], 0.5f);
  EXPECT_EQ(Ints(scatter, 279), (std::vector<int32_t>{41, 42, 43}));

  record.ClearMatrices();
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(record.GetGeometry()->attrSize(170), 0u);
}

// The front end's update of an instance, in plain values: a new id creates
// it (visible, with the placements read then and only then), an existing one
// reports whether anything it holds changed, a definition's id is refused.
TEST_F(InstanceTest, UpdateReadsPlacementsOnlyForANewInstance) {
  AddDefinition(10);
  int reads = 0;
  auto placements = [&reads] {
    ++reads;
    return std::vector<Float4x4>{Translation(0, 0, 1)};
  };
  InstanceRecord record;
  record.id = 1;
  record.definition_id = 10;
  record.transform = Translation(1, 0, 0);

  EXPECT_TRUE(Instance::Update(record, false, placements)) << "created";
  EXPECT_EQ(reads, 1);
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(1);
  ASSERT_TRUE(instance);
  EXPECT_TRUE(instance->Visible()) << "a new instance is visible whatever the flag says";
  ASSERT_EQ(instance->Placements().size(), 1u);

  struct Step {
    char const* what;
    int material_id;
    bool visible;
    bool changed;
  };
  const Step steps[] = {
      {"nothing new", -1, true, false},
      {"material", 4, true, true},
      {"visibility", 4, false, true},
      {"the same again", 4, false, false},
  };
  for (Step const& step : steps) {
    SCOPED_TRACE(step.what);
    record.material_id = step.material_id;
    EXPECT_EQ(Instance::Update(record, step.visible, placements), step.changed);
    EXPECT_EQ(instance->MaterialId(), step.material_id);
    EXPECT_EQ(instance->Visible(), step.visible);
  }
  EXPECT_EQ(reads, 1) << "an existing instance never reads its placements";

  InstanceRecord definition_id = record;
  definition_id.id = 10;
  EXPECT_FALSE(Instance::Update(definition_id, true, placements));
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace Vorlux
