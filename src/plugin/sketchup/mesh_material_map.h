#pragma once
// The engine-side record of one definition placed under one material: the
// placement matrices of every instance that places it so, and the two nodes
// that put its geometry into the scene, a material map (the mesh with its
// slot materials connected) and a scatter (that map at every matrix).
#include <cstdint>
#include <memory>
#include <vector>

#include <vorlux/values.h>

#include "sketchup/sync/sync_marks.h"
#include "utils/matrix.h"

namespace Vorlux {

class ApiNode;
class Definition;

class MeshMaterialMap {
 public:
  // The definition must already be owned by a shared pointer.
  explicit MeshMaterialMap(Definition& owner);
  // Destroys the scatter and material map nodes.
  ~MeshMaterialMap();

  MeshMaterialMap(MeshMaterialMap const&) = delete;
  MeshMaterialMap& operator=(MeshMaterialMap const&) = delete;

  // Appends the engine placement of a host-axis transform (metres).
  void AddMatrix(Float4x4 const& transform);
  void ClearMatrices();
  // Empties `placed` and `slots`.
  void ForgetPlacements();
  void SetMaterial(ApiNode* node) { material = node; }
  // Someone else deleted `node` (the user, in the engine window): the
  // record lets go of it and links everything again on its next use (a node
  // made then may have the deleted one's address). `owner_geometry` says
  // the node was the owner's geometry, which the record links to.
  void ForgetNode(ApiNode const* node, bool owner_geometry);
  // Creates the scatter and material map nodes when missing.
  void Evaluate();
  // Connects the material map to the owner's geometry and slot materials.
  // Only links that differ from what the engine holds are written, so a
  // material map that is already right costs a few reads.
  void MapMaterial();
  // The scatter node, connected and loaded with the matrices and ids. As
  // MapMaterial, it writes only what differs from the engine's state.
  ApiNode* GetGeometry();
  // The same for the geometry sync's pass over the records: `definition` is
  // the owner, `owner_digest` its OwnerDigest, and the matrices written are
  // `placed` (the record's own placements, which stay with the record: the
  // engine gets a copy through its typed array setter).
  ApiNode* WritePlaced(Definition const* definition, uint64_t owner_digest);
  // What the wiring reads from a definition: its geometry, its slots and
  // their materials' engine nodes.
  static uint64_t OwnerDigest(Definition const& definition);
  // OwnerDigest of each of `count` definitions into `digests`. Their slot
  // trees are walked side by side, a few definitions at a time, so that the
  // loads of a model's cold slot lists overlap instead of following one
  // another.
  static void OwnerDigests(Definition const* const* definitions, size_t count, uint64_t* digests);

  // How many records were ever made and destroyed: the application keeps
  // pointers to records between runs and starts over when these move.
  static uint64_t CreatedCount();
  static uint64_t DestroyedCount();

  int count = 0;                             // matrices added since the last clear
  std::vector<Matrix<float>> matrices;       // engine placements, one per placement
  std::weak_ptr<Definition> owner;           // the definition holding this record
  Definition const* const owner_definition;  // the same, for comparisons only
  ApiNode* scatter = nullptr;                // type 5, created on first use
  ApiNode* material_map = nullptr;           // type 2, created on first use
  ApiNode* material = nullptr;               // material for unpainted faces, or null

  // --- The placements the geometry sync keeps between applications
  // (sketchup/sync/): their one home. The engine holds a copy of what was
  // last written.
  std::vector<Matrix<float>> placed;  // in walk order
  size_t PlacementCount() const { return slots.size(); }
  std::vector<uint32_t> slots;   // top-level slot of each, never decreasing
  bool matrices_changed = true;  // the scatter's attribute 170 may differ
  // The geometry sync's notes (sketchup/sync/), not model data.
  RecordSyncMark sync;

 private:
  ApiNode* Write(Definition const* definition, uint64_t owner_digest, std::vector<Matrix<float>> const& placements);
  // Links the scatter and its material map unless nothing they are made
  // from changed; the geometry node.
  ApiNode* Wire(Definition const* definition, uint64_t owner_digest, bool& rewired);
  void WriteIds(ApiNode* geometry, uint32_t base, size_t n);

  uint32_t fixed_pins_ = 0;   // pins of a material map before any slot
  bool ids_written_ = false;  // attribute 279 holds ids_base_ + 1 ... + ids_count_
  uint32_t ids_base_ = 0;
  size_t ids_count_ = 0;
  ApiNode* ids_geometry_ = nullptr;  // the geometry whose base they continue
  // A digest of everything the links were last made from (the owner's
  // geometry and slots, their materials' engine nodes, this record's
  // material and nodes, the geometry's id base): while it holds, the links
  // are left as they are and only changed matrices are written.
  uint64_t wired_digest_ = 0;
};

}  // namespace Vorlux
