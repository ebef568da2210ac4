#include "sketchup/mesh_material_map.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "sketchup/definition.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/spaces.h"

namespace Vorlux {
namespace {

constexpr NodeType kMaterialMapType = 2;
constexpr NodeType kScatterType = 5;
constexpr PinId kGeometryPin = 59;
constexpr AttributeId kMatricesAttr = 170;
constexpr AttributeId kPlacementIdsAttr = 279;
constexpr AttributeId kIdBaseAttr = 280;

}  // namespace

MeshMaterialMap::MeshMaterialMap(Definition& definition)
    : owner(std::static_pointer_cast<Definition>(definition.weak_from_this().lock())) {}

MeshMaterialMap::~MeshMaterialMap() {
  NodeUtils::SafeDestroy(scatter);
  NodeUtils::SafeDestroy(material_map);
}

void MeshMaterialMap::AddMatrix(const Float4x4& transform) {
  matrices.push_back(Spaces::PlacementToEngine(transform));
  ++count;
}

void MeshMaterialMap::ClearMatrices() {
  matrices.clear();
  count = 0;
}

void MeshMaterialMap::Evaluate() {
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  if (!scatter) scatter = ApiNode::create(kScatterType, root, true);
  if (!material_map) material_map = ApiNode::create(kMaterialMapType, root, true);
}

void MeshMaterialMap::MapMaterial() {
  std::shared_ptr<Definition> definition = owner.lock();
  // Before the first application the node does not exist yet; GetGeometry
  // maps it when it makes it.
  if (!definition || !material_map) return;
  material_map->connectTo(kGeometryPin, definition->GetMesh(), true, false);
  // The slot inputs appear when the node evaluates its new geometry.
  material_map->evaluate();
  for (const auto& [slot_material, slot] : definition->material_slots) {
    ApiNode* node = slot_material && slot_material->GetNode() ? slot_material->GetNode() : material;
    material_map->connectToIx(static_cast<uint32_t>(slot) + 1, node, true, false);
  }
}

ApiNode* MeshMaterialMap::GetGeometry() {
  Evaluate();
  if (!scatter) return nullptr;

  // 1. The geometry: the proxy's node, or the mapped mesh.
  ApiNode* geometry = material_map;
  std::shared_ptr<Definition> definition = owner.lock();
  if (definition && definition->proxy) {
    geometry = definition->proxy->node;
  } else {
    MapMaterial();
  }
  scatter->connectTo(kGeometryPin, geometry, true, false);

  // 2. Every placement in one write.
  scatter->setArray(kMatricesAttr, matrices.data(), matrices.size(), true);

  // 3. Placement ids continue the geometry's own numbering. Unsigned
  // arithmetic: a base near the int limit wraps instead of overflowing.
  if (geometry) {
    const uint32_t base = static_cast<uint32_t>(geometry->getInt(kIdBaseAttr));
    std::vector<int32_t> ids(matrices.size());
    for (size_t k = 0; k < ids.size(); ++k)
      ids[k] = static_cast<int32_t>(base + static_cast<uint32_t>(k) + 1u);
    scatter->setArray(kPlacementIdsAttr, std::move(ids), true);
  }
  return scatter;
}

}  // namespace Vorlux
