// Applying the mirror: the evaluation pass, the geometry group's inputs,
// garbage collection of unreached instances, and the flush.
#include <gtest/gtest.h>

#include <functional>

#include "mirror_fixture.h"

namespace Vorlux {
namespace {

using GeometryApplyTest = MirrorTest;

std::vector<Matrix<float>> Matrices(ApiNode* scatter) { return scatter->getMatrixArray(170).values(); }

TEST_F(GeometryApplyTest, OneScatterPerDefinitionAndMaterialInIdOrder) {
  ASSERT_EQ(Stream(-2, 1), 1);
  auto d = AddDefinition(20);
  ASSERT_EQ(Stream(20, 1), 1);
  AddDefinition(10);  // sorts before 20, has no mesh: no input
  AddInstance(1, 20, 3, Translation(1, 0, 0));
  AddInstance(2, 20, -1);
  AddInstance(3, 10, -1);
  TopLevel({1, 2, 3});

  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* group = Group();
  EXPECT_EQ(group->getInt(113), 3);
  ASSERT_EQ(d->material_maps.size(), 2u);
  EXPECT_EQ(group->connectedNodeIx(0), SketchupManager::GetRoot()->material_maps.at(-1)->scatter);
  EXPECT_EQ(group->connectedNodeIx(1), d->material_maps.at(-1)->scatter);
  EXPECT_EQ(group->connectedNodeIx(2), d->material_maps.at(3)->scatter);
  EXPECT_EQ(Matrices(group->connectedNodeIx(0)).size(), 1u) << "the root's one identity placement";
  EXPECT_EQ(Matrices(group->connectedNodeIx(2))[0][0][3], 1.0f);
  // The records are emptied after use; the engine keeps what it received.
  EXPECT_TRUE(d->material_maps.at(3)->matrices.empty());

  // A second application gives the same scene, not twice the placements.
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(Matrices(group->connectedNodeIx(1)).size(), 1u);
  EXPECT_EQ(Matrices(SketchupManager::GetRoot()->material_maps.at(-1)->scatter).size(), 1u);
}

// A re-application leaves material maps alone when they are right, but one
// whose definition gained a slot since it was last evaluated gets the new
// slot input, linked.
TEST_F(GeometryApplyTest, MaterialMapFollowsSlotsAddedBehindIt) {
  auto d = AddDefinition(20);
  ASSERT_EQ(Stream(20, 2), 1);
  AddInstance(1, 20);
  TopLevel({1});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* map = d->material_maps.at(-1)->material_map;
  const uint32_t pins = map->pinCount();

  ASSERT_TRUE(d->material_slots.empty()) << "the stream had no faces";
  auto paint = AddMaterial(40, true);
  d->material_slots[paint] = 0;
  d->MeshNode()->setArray(63, std::vector<std::string>{"mat_1"}, true);
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(map->pinCount(), pins + 1);
  EXPECT_EQ(map->connectedNodeIx(1), paint->GetNode());
}

// A slot's material that renders with another engine node from now on (the
// editor swapped it) is relinked by the next application, though no
// placement changed.
TEST_F(GeometryApplyTest, SlotMaterialWithAnotherNodeIsRelinked) {
  auto paint = AddMaterial(40, true);
  auto d = AddDefinition(20);
  ASSERT_EQ(Stream(20, 1, {Face{1, 40, 0, 1}}), 1);
  AddInstance(1, 20);
  TopLevel({1});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* map = d->material_maps.at(-1)->material_map;
  ASSERT_EQ(map->connectedNodeIx(1), paint->GetNode());

  ApiNode* swapped = ApiNode::create(16, ApiProjectManager::rootNodeGraph(), true);
  paint->SetNode(swapped);
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(map->connectedNodeIx(1), swapped);
}

// A face painted with a material the definition had no slot for, with no
// instance changed since the last application: the next one wires the new
// slot, and the next after that keeps it.
TEST_F(GeometryApplyTest, FacePaintedBetweenApplicationsGetsItsSlotWired) {
  auto paint = AddMaterial(40, true);
  auto other = AddMaterial(41, true);
  auto d = AddDefinition(20);
  ASSERT_EQ(Stream(20, 2, {Face{1, 40, 0, 1}, Face{2, 40, 1, 2}}), 1);
  AddInstance(1, 20);
  TopLevel({1});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* map = d->material_maps.at(-1)->material_map;
  const uint32_t pins = map->pinCount();
  ASSERT_EQ(map->connectedNodeIx(1), paint->GetNode());

  ASSERT_TRUE(Definition::SetFaceMaterial(20, 2, 41, true));
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(map->pinCount(), pins + 1);
    EXPECT_EQ(map->connectedNodeIx(1), paint->GetNode());
    EXPECT_EQ(map->connectedNodeIx(2), other->GetNode());
  }
}

// A definition's own changes mark it, with no word from the caller: the
// next application places what they changed.
TEST_F(GeometryApplyTest, DefinitionChangesAreMarkedWhereTheyHappen) {
  struct Case {
    char const* what;
    std::function<void(Definition&, Definition&)> edit;  // the assembly and its part
    size_t placed;                                       // the part's placements after it
  };
  const Case cases[] = {
      {"a child added", [](Definition& assembly, Definition&) { assembly.AddChild(6); }, 2},
      {"children replaced",
       [](Definition& assembly, Definition&) {
         assembly.SetChildIds({6, 6});
       },
       2},
      {"a child removed", [](Definition& assembly, Definition&) { assembly.RemoveChild(5); }, 0},
      {"the part's mesh let go of", [](Definition&, Definition& part) { part.DropGeometryNode(part.MeshNode()); }, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    VorluxManager::InitGeometryGroup();
    auto part = AddDefinition(30);
    ASSERT_EQ(Stream(30, 1), 1);
    auto assembly = AddDefinition(20, {5});
    AddDefinition(40, {6});  // nobody places it: it keeps instance 6 registered
    AddInstance(5, 30, -1, Translation(0, 0, 1));
    AddInstance(6, 30, -1, Translation(0, 0, 2));
    AddInstance(1, 20);
    TopLevel({1});
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    ASSERT_EQ(Matrices(part->material_maps.at(-1)->scatter).size(), 1u);

    c.edit(*assembly, *part);
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    size_t placed = 0;
    for (uint32_t k = 1; k < Group()->pinCount(); ++k)
      if (ApiNode* scatter = Group()->connectedNodeIx(k)) placed += Matrices(scatter).size();
    EXPECT_EQ(placed, c.placed);
  }
}

TEST_F(GeometryApplyTest, NestedPlacementsComposeAndInheritTheMaterial) {
  auto leaf = AddDefinition(30);
  ASSERT_EQ(Stream(30, 1), 1);
  AddDefinition(20, {5});                        // no mesh of its own
  AddInstance(5, 30, -1, Translation(0, 0, 2));  // inherits
  auto outer = AddInstance(1, 20, 3, Translation(1, 0, 0));
  outer->SetPlacements({Translation(1, 0, 0), Translation(0, 1, 0)});
  TopLevel({1});

  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ASSERT_EQ(leaf->material_maps.count(3), 1u) << "placed under the parent's material";
  EXPECT_EQ(leaf->material_maps.count(-1), 0u);
  auto const m = Matrices(leaf->material_maps.at(3)->scatter);
  ASSERT_EQ(m.size(), 2u) << "once per placement of the parent";
  // Local first, then the parent: host (1, 0, 2) and (0, 1, 2).
  EXPECT_EQ(m[0], Spaces::PlacementToEngine(Translation(1, 0, 2)));
  EXPECT_EQ(m[1], Spaces::PlacementToEngine(Translation(0, 1, 2)));
}

// A re-application replaces each re-walked slot's run in every record it
// reaches, in place: runs that shrink, grow and keep their length, many
// in one record and in one application (a nested part changes material in
// every assembly, top-level parts gain placements or are hidden, an
// assembly moves). Each time, the scene is what a full walk of the same
// mirror then writes.
TEST_F(GeometryApplyTest, ReapplicationSplicesRunsLikeAFullWalk) {
  auto part = AddDefinition(30);
  ASSERT_EQ(Stream(30, 1), 1);
  auto assembly = AddDefinition(20, {5, 6});
  ASSERT_EQ(Stream(20, 1), 1);
  auto nested = AddInstance(5, 30, -1, Translation(0, 0, 2));
  AddInstance(6, 30, -1, Translation(0, 0, 3));
  std::vector<int> top;
  std::vector<std::shared_ptr<Instance>> parts, assemblies;
  for (int k = 0; k < 12; ++k) {
    int const id = 100 + k;
    auto instance = AddInstance(id, k % 3 == 0 ? 20 : 30, -1, Translation(float(k), 0, 0));
    (k % 3 == 0 ? assemblies : parts).push_back(instance);
    top.push_back(id);
  }
  TopLevel(top);
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ASSERT_EQ(Matrices(part->material_maps.at(-1)->scatter).size(), 8u + 2u * 4u);

  auto scene = [&] {
    std::vector<std::pair<std::vector<Matrix<float>>, std::vector<int32_t>>> arrays;
    for (auto const& definition : {part, assembly})
      for (auto const& entry : definition->material_maps)
        arrays.emplace_back(Matrices(entry.second->scatter), Ints(entry.second->scatter, 279));
    return arrays;
  };
  auto const three = std::vector<Float4x4>{Translation(0, 5, 0), Translation(0, 6, 0), Translation(0, 7, 0)};
  std::vector<std::function<void()>> edits = {
      [&] {
        nested->SetMaterialId(3);
        parts[1]->SetPlacements(three);
        parts[4]->SetVisible(false);
        assemblies[2]->SetTransform(Translation(0, 0, 9));
      },
      // Growing runs with unchanged ones between them, then a shrinking one.
      [&] {
        parts[0]->SetPlacements(three);
        parts[2]->SetPlacements(three);
        parts[5]->SetPlacements(three);
        parts[7]->SetVisible(false);
      },
      // Shrinking runs first, then growing ones.
      [&] {
        parts[0]->SetPlacements({});
        parts[2]->SetPlacements({});
        parts[6]->SetPlacements(three);
        nested->SetMaterialId(-1);
        parts[4]->SetVisible(true);
      },
      // Growing runs, then shrinking ones that take back more.
      [&] {
        parts[0]->SetPlacements(three);
        parts[2]->SetPlacements(three);
        parts[5]->SetPlacements({});
        parts[6]->SetPlacements({});
        parts[6]->SetVisible(false);
      },
  };
  // The placements of the part's unpainted record after each step.
  std::vector<size_t> unpainted = {8u - 1u + 2u + 4u, 13u + 3u * 2u - 1u, 18u - 2u * 2u + 2u + 4u + 1u,
                                   21u + 2u * 2u - 2u - 3u};
  for (size_t step = 0; step < edits.size(); ++step) {
    edits[step]();
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    auto const reapplied = scene();
    EXPECT_EQ(parts[3]->eval_count, 1) << "step " << step << ": only the changed slots are walked again";
    EXPECT_EQ(Matrices(part->material_maps.at(-1)->scatter).size(), unpainted[step]) << "step " << step;

    SketchupManager::MarkModelChanged();
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(reapplied, scene()) << "step " << step;
  }
}

// A record keeps its placements: the engine gets a copy of them, and a
// re-application splices the record's own, whatever its scatter was made
// to hold meanwhile. Either way the scene is what a full walk writes. The
// model: six instances of one part, every other one painted.
class PlacementHomeTest : public MirrorTest {
 protected:
  void SetUp() override {
    MirrorTest::SetUp();
    part = AddDefinition(30);
    ASSERT_EQ(Stream(30, 1), 1);
    AddMaterial(40, true);
    std::vector<int> top;
    for (int k = 0; k < 6; ++k) {
      instances.push_back(AddInstance(100 + k, 30, k % 2 ? 40 : -1, Translation(float(k), 0, 0)));
      top.push_back(100 + k);
    }
    TopLevel(top);
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  }

  std::vector<std::pair<std::vector<Matrix<float>>, std::vector<int32_t>>> Scene() const {
    std::vector<std::pair<std::vector<Matrix<float>>, std::vector<int32_t>>> arrays;
    for (auto const& entry : part->material_maps)
      arrays.emplace_back(Matrices(entry.second->scatter), Ints(entry.second->scatter, 279));
    return arrays;
  }

  // Moves instance 2 (unpainted) and repaints instance 1, re-applies, and
  // checks the scene against a full walk's. An instance no edit reaches
  // starts a new epoch only in a full walk.
  void EditAndCompare(bool walks_everything) {
    const uint32_t epoch = instances[4]->sync.walked.epoch;
    instances[2]->SetTransform(Translation(0, 0, 7));
    instances[1]->SetMaterialId(-1);
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(instances[4]->sync.walked.epoch != epoch, walks_everything);
    auto const reapplied = Scene();
    EXPECT_EQ(Matrices(part->material_maps.at(-1)->scatter).size(), 4u);
    EXPECT_EQ(Matrices(part->material_maps.at(40)->scatter).size(), 2u);
    SketchupManager::MarkModelChanged();
    ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
    EXPECT_EQ(reapplied, Scene());
  }

  std::shared_ptr<Definition> part;
  std::vector<std::shared_ptr<Instance>> instances;
};

TEST_F(PlacementHomeTest, TheRecordKeepsItsPlacementsAndTheEngineACopy) {
  MeshMaterialMap& plain = *part->material_maps.at(-1);
  EXPECT_EQ(plain.placed.size(), 3u);
  EXPECT_EQ(Matrices(plain.scatter), plain.placed);
  EditAndCompare(false);
  EXPECT_EQ(plain.placed.size(), 4u);
  EXPECT_EQ(Matrices(plain.scatter), plain.placed);
}

// The scatter's array rewritten behind the plug-in's back, to another
// length: the next write of its record puts the record's placements back,
// without walking the whole model.
TEST_F(PlacementHomeTest, AScatterHoldingAnotherLengthIsWrittenAgain) {
  ApiNode* scatter = part->material_maps.at(40)->scatter;
  ASSERT_TRUE(scatter->setArray(170, std::vector<Matrix<float>>(5), true));
  EditAndCompare(false);
}

TEST_F(GeometryApplyTest, HiddenInstanceIsReachedButPlacesNothing) {
  auto leaf = AddDefinition(30);
  ASSERT_EQ(Stream(30, 1), 1);
  auto box = AddDefinition(20, {5});
  ASSERT_EQ(Stream(20, 1), 1);
  AddInstance(5, 30);
  auto hidden = AddInstance(1, 20);
  hidden->SetVisible(false);
  TopLevel({1});

  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_TRUE(SketchupManager::IsEntityValid(1));
  EXPECT_EQ(hidden->eval_count, 1);
  EXPECT_TRUE(box->material_maps.empty());
  EXPECT_TRUE(leaf->material_maps.empty()) << "children of a hidden instance are not visited";
  EXPECT_TRUE(SketchupManager::IsEntityValid(5)) << "still listed by its definition";

  // Hidden with placements of its own: placed after all.
  hidden->SetPlacements({Translation(1, 0, 0)});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ASSERT_EQ(box->material_maps.count(-1), 1u);
  EXPECT_EQ(Matrices(box->material_maps.at(-1)->scatter).size(), 1u);
}

TEST_F(GeometryApplyTest, UnreachedInstancesAreCollected) {
  AddDefinition(20);
  ASSERT_EQ(Stream(20, 1), 1);
  AddDefinition(40, {7});
  AddInstance(7, 20);  // listed by a definition nobody places
  std::weak_ptr<Instance> orphan = AddInstance(8, 20);
  auto top = AddInstance(1, 20);
  top->SetEditFlag(true);
  SketchupManager::AddEditInstance(top);
  TopLevel({1});
  orphan.lock()->SetEditFlag(true);
  SketchupManager::AddEditInstance(orphan.lock());

  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_TRUE(SketchupManager::IsEntityValid(1));
  EXPECT_TRUE(SketchupManager::IsEntityValid(7));
  EXPECT_FALSE(SketchupManager::IsEntityValid(8));
  EXPECT_TRUE(orphan.expired()) << "gone from the edit list too";
  EXPECT_TRUE(SketchupManager::IsEntityValid(20)) << "definitions are never collected";

  TopLevel({});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_FALSE(SketchupManager::IsEntityValid(1));
}

TEST_F(GeometryApplyTest, ChildListContainingItsOwnDefinitionTerminates) {
  auto d = AddDefinition(20, {2});
  ASSERT_EQ(Stream(20, 1), 1);
  AddInstance(1, 20);
  AddInstance(2, 20, -1, Translation(1, 0, 0));  // D inside D
  AddDefinition(30, {4});
  AddInstance(3, 30);
  AddInstance(4, 31);
  AddDefinition(31, {3});  // E -> F -> E
  TopLevel({1, 3});

  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(Matrices(d->material_maps.at(-1)->scatter).size(), 1u);
  EXPECT_TRUE(SketchupManager::IsEntityValid(2)) << "reached, so not collected";
}

TEST_F(GeometryApplyTest, ProxyStandsInForMeshAndChildren) {
  auto leaf = AddDefinition(30);
  ASSERT_EQ(Stream(30, 1), 1);
  auto d = AddDefinition(20, {5});
  ApiNode* file_mesh = ApiNode::create(1, ApiProjectManager::rootNodeGraph(), true);
  file_mesh->set(280, int32_t{100}, true);
  d->AttachProxy(std::make_shared<Proxy>(file_mesh, "/models/chair.obj"));
  AddInstance(5, 30);
  auto top = AddInstance(1, 20);
  top->SetPlacements({Translation(1, 0, 0), Translation(2, 0, 0)});
  TopLevel({1});

  EXPECT_EQ(d->GetMesh(), file_mesh);
  EXPECT_FALSE(d->Evaluate()) << "no mesh is built under a proxy";
  EXPECT_EQ(Stream(20, 1), 0);
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* scatter = d->material_maps.at(-1)->scatter;
  EXPECT_EQ(scatter->connectedNode(59), file_mesh);
  EXPECT_EQ(Ints(scatter, 279), (std::vector<int32_t>{101, 102}));
  EXPECT_TRUE(leaf->material_maps.empty()) << "a proxy hides the children";

  d.reset();
  SketchupManager::Definitions().clear();
  SketchupManager::EraseEntity(20);
  EXPECT_TRUE(testing::isDestroyed(file_mesh)) << "the last owner of the proxy let it go";
}

// A malformed chain far deeper than any model is cut off, not followed until
// the stack overflows.
TEST_F(GeometryApplyTest, AbsurdlyDeepNestingIsCutOff) {
  constexpr int kDepth = 200000;
  auto leaf = AddDefinition(1);
  ASSERT_EQ(Stream(1, 1), 1);
  AddInstance(kDepth + 1, 1);
  AddDefinition(2, {kDepth + 1});  // a shallow path to the leaf
  for (int k = 3; k <= kDepth; ++k) {
    AddDefinition(k, {kDepth + k - 1});
    AddInstance(kDepth + k, k - 1);
  }
  AddInstance(-10, kDepth);
  AddInstance(-11, 2);
  TopLevel({-10, -11});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(Matrices(leaf->material_maps.at(-1)->scatter).size(), 1u) << "only the shallow path";
}

// The loose geometry is placed by its own stream only. An instance that
// names the root would add to a record no application clears, so every
// application would place the loose geometry once more.
TEST_F(GeometryApplyTest, InstanceOfTheRootPlacesNothing) {
  ASSERT_EQ(Stream(-2, 1), 1);
  auto leaf = AddDefinition(30);
  ASSERT_EQ(Stream(30, 1), 1);
  AddInstance(5, -2, -1, Translation(1, 0, 0));
  AddInstance(6, 30);
  TopLevel({5, 6});
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_EQ(Matrices(Group()->connectedNodeIx(0)).size(), 1u);
  EXPECT_EQ(Matrices(leaf->material_maps.at(-1)->scatter).size(), 1u) << "the top level is not placed again";
  EXPECT_TRUE(SketchupManager::IsEntityValid(5)) << "reached, so kept";
}

TEST_F(GeometryApplyTest, RootWithoutMeshDisconnectsInputZero) {
  ASSERT_EQ(Stream(-2, 1), 1);
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ASSERT_NE(Group()->connectedNodeIx(0), nullptr);

  // An empty stream removes the root's mesh.
  ASSERT_EQ(Stream(-2, 0), 0);
  EXPECT_TRUE(SketchupManager::ApplyRootGeometryLocal());
  EXPECT_EQ(Group()->connectedNodeIx(0), nullptr);
}

TEST_F(GeometryApplyTest, FlushEmptiesTheMirror) {
  ASSERT_EQ(Stream(-2, 1), 1);
  auto d = AddDefinition(20);
  ASSERT_EQ(Stream(20, 1), 1);
  ApiNode* mesh = d->MeshNode();
  auto i = AddInstance(1, 20);
  i->SetEditFlag(true);
  i->SetEditMatrix(Translation(1, 0, 0));
  SketchupManager::AddEditInstance(i);
  SketchupManager::SetEditTransform(Translation(0, 1, 0));
  TopLevel({1});
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  ApiNode* old_group = Group();
  d.reset();

  SketchupManager::FlushGeometryLocal();
  EXPECT_FALSE(SketchupManager::IsEntityValid(-2));
  EXPECT_FALSE(SketchupManager::IsEntityValid(1));
  EXPECT_TRUE(SketchupManager::Definitions().empty());
  EXPECT_TRUE(testing::isDestroyed(mesh));
  EXPECT_EQ(SketchupManager::GetRoot()->MeshNode(), nullptr);
  EXPECT_FALSE(i->EditMode());
  EXPECT_TRUE(i->EditMatrix().IsIdentity());
  EXPECT_TRUE(SketchupManager::GetEditTransform().IsIdentity());
  EXPECT_EQ(SketchupManager::GetActiveEntityId(), -1);
  EXPECT_EQ(Group(), nullptr);

  SketchupManager::SetGeometryStream(-2, "");
  EXPECT_TRUE(SketchupManager::IsEntityValid(-2));
  ASSERT_TRUE(SketchupManager::ApplyGeometryLocal());
  EXPECT_NE(Group(), old_group) << "the next application makes a new group";
}

}  // namespace
}  // namespace Vorlux
