#include "sketchup/mesh_material_map.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "sketchup/definition.h"
#include "sketchup/proxy_manager.h"
#include "utils/engine_ids.h"
#include "utils/spaces.h"

namespace Vorlux {
namespace {

uint64_t created_records = 0;    // records made since start-up
uint64_t destroyed_records = 0;  // records destroyed since start-up

// Mixes one word into a digest (the 64-bit finaliser of MurmurHash3 over a
// running sum: order matters, a collision needs 2^64 luck).
uint64_t Mix(uint64_t digest, uint64_t word) {
  uint64_t h = digest ^ (word + 0x9e3779b97f4a7c15ull + (digest << 6) + (digest >> 2));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

uint64_t Word(void const* pointer) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

MeshMaterialMap::MeshMaterialMap(Definition& definition)
    : owner(std::static_pointer_cast<Definition>(definition.weak_from_this().lock())), owner_definition(&definition) {
  ++created_records;
}

MeshMaterialMap::~MeshMaterialMap() {
  ++destroyed_records;
  NodeUtils::SafeDestroy(scatter);
  NodeUtils::SafeDestroy(material_map);
}

uint64_t MeshMaterialMap::CreatedCount() { return created_records; }

uint64_t MeshMaterialMap::DestroyedCount() { return destroyed_records; }

void MeshMaterialMap::AddMatrix(Float4x4 const& transform) {
  matrices.push_back(Spaces::PlacementToEngine(transform));
  ++count;
  matrices_changed = true;
}

void MeshMaterialMap::ClearMatrices() {
  if (!matrices.empty()) matrices_changed = true;
  matrices.clear();
  count = 0;
}

void MeshMaterialMap::ForgetPlacements() {
  if (!placed.empty()) matrices_changed = true;
  placed.clear();
  slots.clear();
}

void MeshMaterialMap::ForgetNode(ApiNode const* node, bool owner_geometry) {
  if (!node || (!owner_geometry && scatter != node && material_map != node && material != node)) return;
  if (scatter == node) scatter = nullptr;
  if (material_map == node) material_map = nullptr;
  if (material == node) material = nullptr;
  matrices_changed = true;
  ids_written_ = false;
  ids_geometry_ = nullptr;
}

void MeshMaterialMap::Evaluate() {
  if (scatter && material_map) return;
  ApiNodeGraph* root = ApiProjectManager::rootNodeGraph();
  if (!scatter) {
    scatter = ApiNode::create(Ids::Node::kScatter, root, true);
    // A new node holds none of what the engine was given before.
    matrices_changed = true;
    ids_written_ = false;
  }
  if (!material_map) {
    material_map = ApiNode::create(Ids::Node::kMaterialMap, root, true);
    if (material_map) fixed_pins_ = material_map->pinCount();
  }
}

void MeshMaterialMap::MapMaterial() {
  std::shared_ptr<Definition> definition = owner.lock();
  // Before the first application the node does not exist yet; GetGeometry
  // maps it when it makes it.
  if (!definition || !material_map) return;
  // The geometry. The slot inputs appear when the node evaluates its
  // geometry's slot names; ours are "mat_1" ... one per slot, so a node that
  // keeps its geometry and has a pin per slot has nothing to re-evaluate.
  // A new geometry is linked without evaluating: the evaluation follows.
  ApiNode* mesh = definition->GetMesh();
  bool const relinked = material_map->connectedNode(Ids::Pin::kGeometry) != mesh;
  if (relinked) material_map->connectTo(Ids::Pin::kGeometry, mesh, false, false);
  if (relinked || material_map->pinCount() != fixed_pins_ + definition->material_slots.size()) material_map->evaluate();
  // One material per slot: the slot's own engine material, else the
  // record's material for unpainted faces. The slot inputs are there now
  // and linking a material changes none of them: the node evaluates once
  // after all its links, not after each.
  bool linked = false;
  for (auto const& [slot_material, slot] : definition->material_slots) {
    ApiNode* node = slot_material && slot_material->GetNode() ? slot_material->GetNode() : material;
    const uint32_t pin = static_cast<uint32_t>(slot) + 1;
    if (material_map->connectedNodeIx(pin) != node && material_map->connectToIx(pin, node, false, false)) linked = true;
  }
  if (linked) material_map->evaluate();
}

uint64_t MeshMaterialMap::OwnerDigest(Definition const& definition) {
  Definition const* one = &definition;
  uint64_t digest = 0;
  OwnerDigests(&one, 1, &digest);
  return digest;
}

void MeshMaterialMap::OwnerDigests(Definition const* const* definitions, size_t count, uint64_t* digests) {
  constexpr size_t kLanes = 16;
  using Slots = decltype(Definition::material_slots);
  Slots::const_iterator at[kLanes], end[kLanes];
  for (size_t first = 0; first < count; first += kLanes) {
    const size_t lanes = std::min(kLanes, count - first);
    for (size_t l = 0; l < lanes; ++l) {
      Definition const& definition = *definitions[first + l];
      uint64_t& digest = digests[first + l];
      digest = Mix(Word(definition.GetMesh()), Word(definition.ProxyOf()));
      digest = Mix(digest, definition.material_slots.size());
      at[l] = definition.material_slots.begin();
      end[l] = definition.material_slots.end();
    }
    // One slot of each definition in turn, each definition's in its own order.
    for (bool more = true; more;) {
      more = false;
      for (size_t l = 0; l < lanes; ++l) {
        if (at[l] == end[l]) continue;
        uint64_t& digest = digests[first + l];
        digest = Mix(Mix(digest, Word(at[l]->first ? at[l]->first->GetNode() : nullptr)),
                     static_cast<uint64_t>(at[l]->second));
        ++at[l];
        more = true;
      }
    }
  }
}

ApiNode* MeshMaterialMap::GetGeometry() {
  std::shared_ptr<Definition> definition = owner.lock();
  return Write(definition.get(), definition ? OwnerDigest(*definition) : 0, matrices);
}

ApiNode* MeshMaterialMap::WritePlaced(Definition const* definition, uint64_t owner_digest) {
  return Write(definition, owner_digest, placed);
}

ApiNode* MeshMaterialMap::Wire(Definition const* definition, uint64_t owner_digest, bool& rewired) {
  // The geometry: the proxy's node, or the mapped mesh.
  ApiNode* geometry = material_map;
  Proxy const* proxy = definition ? definition->ProxyOf() : nullptr;
  if (proxy) geometry = proxy->node;
  uint64_t digest = Mix(owner_digest, Word(definition));
  digest = Mix(Mix(digest, Word(scatter)), Word(material_map));
  digest = Mix(Mix(digest, Word(geometry)), Word(material));
  // The id base of a material map is that of the plug-in's own node, which
  // nothing but a user's edit writes; a proxy's comes with its file.
  if (proxy && geometry) digest = Mix(digest, static_cast<uint32_t>(geometry->getInt(Ids::Attr::kIdBase)));
  rewired = !ids_written_ || digest != wired_digest_;
  if (!rewired) return geometry;
  wired_digest_ = digest;
  if (!proxy) MapMaterial();
  if (scatter->connectedNode(Ids::Pin::kGeometry) != geometry)
    scatter->connectTo(Ids::Pin::kGeometry, geometry, true, false);
  return geometry;
}

// Placement ids continue the geometry's own numbering, copied from one
// buffer kept between writes (the engine's array keeps its storage too, so
// a record rewritten over and over allocates nothing). Most records share
// a base, so the buffer is refilled only past what it already holds for it.
void MeshMaterialMap::WriteIds(ApiNode* geometry, uint32_t base, size_t n) {
  static std::vector<int32_t> ids;  // the plug-in runs on the host's one thread
  static uint32_t ids_filled_base = 0;
  static size_t ids_filled = 0;  // leading entries that hold ids_filled_base + 1 ...
  if (base != ids_filled_base) ids_filled = 0;
  ids_filled_base = base;
  if (ids.size() < n) ids.resize(n);
  for (size_t k = ids_filled; k < n; ++k) ids[k] = static_cast<int32_t>(base + static_cast<uint32_t>(k) + 1u);
  ids_filled = std::max(ids_filled, n);
  // A refused write must still commit the matrices written before it.
  if (!scatter->setArray(Ids::Attr::kInstanceIds, ids.data(), n, true)) scatter->evaluate();
  ids_written_ = true;
  ids_base_ = base;
  ids_count_ = n;
  ids_geometry_ = geometry;
}

ApiNode* MeshMaterialMap::Write(Definition const* definition, uint64_t owner_digest,
                                std::vector<Matrix<float>> const& placements) {
  Evaluate();
  if (!scatter) return nullptr;
  bool rewired = false;
  ApiNode* geometry = Wire(definition, owner_digest, rewired);
  // Unsigned arithmetic: a base near the int limit wraps instead of
  // overflowing. Whether the ids are due is known first, so that the node
  // evaluates once for both writes.
  const size_t n = placements.size();
  bool ids_due = false;
  uint32_t base = ids_base_;
  if (geometry && (rewired || ids_count_ != n)) {
    if (rewired) base = static_cast<uint32_t>(geometry->getInt(Ids::Attr::kIdBase));
    ids_due = !ids_written_ || base != ids_base_ || ids_count_ != n || ids_geometry_ != geometry;
  }
  // Every placement in one write, when they changed since the last one.
  if (matrices_changed) {
    scatter->setArray(Ids::Attr::kTransforms, placements.data(), n, !ids_due);
    matrices_changed = false;
  }
  if (ids_due) WriteIds(geometry, base, n);
  return scatter;
}

}  // namespace Vorlux
