#pragma once
// A running engine with one render target and an emptied model mirror, plus
// the few steps the front end takes to build one: definitions, streamed
// triangles, instances, top-level entities.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <vorlux/shared_mode.h>
#include <vorlux/testing.h>
#include <vorlux/vorlux.h>

#include "materials/su_material.h"
#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"
#include "utils/spaces.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {

class MirrorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    started = true;
    apiMode_Shared_start("PLVXSKUP", false, nullptr, nullptr, nullptr);
    VorluxManager::CreateRenderTarget();
    SketchupManager::Init();
  }

  // Every test starts from an empty mirror with the root registered again.
  void SetUp() override {
    testing::resetFailureSwitches();
    SketchupManager::FlushGeometryLocal();
    SketchupManager::SetGeometryStream(-2, "");
    VorluxManager::InitGeometryGroup();
  }

  static std::shared_ptr<Definition> AddDefinition(int id, std::vector<int> children = {}) {
    auto d = std::make_shared<Definition>(id);
    d->SetChildIds(std::move(children));
    SketchupManager::SetDefinition(id, d);
    SketchupManager::SetEntity(id, d);
    return d;
  }

  // Streams `triangles` separate triangles (corners 3t+1 .. 3t+3, host
  // normal +Z) and `faces`, and evaluates them into `id`.
  static int Stream(int id, int triangles, std::vector<Face> faces = {}, std::string const& settings = "") {
    SketchupManager::SetGeometryStream(id, "mesh " + std::to_string(id));
    StreamBuilder& s = SketchupManager::Stream();
    for (int t = 0; t < triangles; ++t) {
      double const x = 2 * 39.3701 * t;  // apart: no corner is shared
      double const corners[3][3] = {{x, 0, 0}, {x + 39.3701, 0, 0}, {x, 39.3701, 0}};
      for (auto const& c : corners) {
        s.AddVertex(Spaces::PointToEngine(c[0], c[1], c[2]));
        s.AddNormal(Spaces::NormalToEngine(0, 0, 2), 1);
        s.AddUvw(Spaces::UvwToEngine(c[0], c[1], 1));
      }
    }
    for (uint32_t k = 1; k <= static_cast<uint32_t>(3 * triangles); ++k) {
      s.AddVertexIndex(k);
      s.AddNormalIndex(k);
      s.AddUvwIndex(static_cast<int32_t>(k));
    }
    for (Face const& f : faces) s.AddFace(f);
    int const built = SketchupManager::EvaluateStreamLocal(settings);
    SketchupManager::ClearGeometryStream();
    return built;
  }

  static std::shared_ptr<Instance> AddInstance(int id, int definition_id, int material_id = -1,
                                               Float4x4 const& transform = Float4x4()) {
    InstanceRecord record;
    record.id = id;
    record.definition_id = definition_id;
    record.material_id = material_id;
    record.transform = transform;
    auto i = std::make_shared<Instance>(record, std::vector<Float4x4>());
    SketchupManager::SetEntity(id, i);
    return i;
  }

  static void TopLevel(std::vector<int> ids) { SketchupManager::GetRoot()->SetChildIds(std::move(ids)); }

  // A registered host material, optionally with an engine material node.
  static std::shared_ptr<SuMaterial> AddMaterial(int id, bool with_node) {
    auto m = std::make_shared<SuMaterial>(id);
    if (with_node) m->SetNode(ApiNode::create(16, ApiProjectManager::rootNodeGraph(), true));
    SketchupManager::SetMaterial(id, m);
    return m;
  }

  static Float4x4 Translation(float x, float y, float z) {
    Float4x4 m;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
  }

  static std::vector<int32_t> Ints(ApiItem const* node, AttributeId id) { return node->getIntArray(id).values(); }
  static std::vector<std::string> Texts(ApiItem const* node, AttributeId id) {
    return node->getStringArray(id).values();
  }
  static ApiNode* Group() { return VorluxManager::GeometryGroup(); }

  // Every placement group input's matrices, in input order, each by its x
  // and y offsets (what tells the placements of a small model apart).
  static std::vector<std::vector<float>> GroupTranslations() {
    std::vector<std::vector<float>> placed;
    ApiNode* group = Group();
    for (uint32_t k = 1; k < group->pinCount(); ++k) {
      placed.emplace_back();
      ApiNode* scatter = group->connectedNodeIx(k);
      if (!scatter) continue;
      const std::vector<Matrix<float>> matrices = scatter->getMatrixArray(170).values();
      for (Matrix<float> const& m : matrices) {
        placed.back().push_back(m[0][3]);
        placed.back().push_back(m[1][3]);
      }
    }
    return placed;
  }
};

}  // namespace Vorlux
