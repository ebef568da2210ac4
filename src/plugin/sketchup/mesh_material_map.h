#pragma once
// The engine-side record of one definition placed under one material: the
// placement matrices of every instance that places it so, and the two nodes
// that put its geometry into the scene, a material map (the mesh with its
// slot materials connected) and a scatter (that map at every matrix).
#include <memory>
#include <vector>

#include <vorlux/values.h>

#include "sketchup/matrix.h"

namespace Vorlux {

class ApiNode;
class Definition;

class MeshMaterialMap {
 public:
  // The definition must already be owned by a shared pointer.
  explicit MeshMaterialMap(Definition& owner);
  // Destroys the scatter and material map nodes.
  ~MeshMaterialMap();

  MeshMaterialMap(const MeshMaterialMap&) = delete;
  MeshMaterialMap& operator=(const MeshMaterialMap&) = delete;

  // Appends the engine placement of a host-axis transform (metres).
  void AddMatrix(const Float4x4& transform);
  void ClearMatrices();
  void SetMaterial(ApiNode* node) { material = node; }
  // Creates the scatter and material map nodes when missing.
  void Evaluate();
  // Connects the material map to the owner's geometry and slot materials.
  void MapMaterial();
  // The scatter node, connected and loaded with the matrices and ids.
  ApiNode* GetGeometry();

  int count = 0;                         // matrices added since the last clear
  std::vector<Matrix<float>> matrices;   // engine placements, one per placement
  std::weak_ptr<Definition> owner;       // the definition holding this record
  ApiNode* scatter = nullptr;            // type 5, created on first use
  ApiNode* material_map = nullptr;       // type 2, created on first use
  ApiNode* material = nullptr;           // material for unpainted faces, or null
};

}  // namespace Vorlux
