#pragma once
// The Ruby face of the material manager: the class ExtMaterials, through
// which the front end creates and restores scene materials, serialises a
// host material's engine graph with its texture files, asks for texture
// scales, names and previews, and hashes file paths.
#include <memory>

namespace Vorlux {

class ApiNode;
class SuMaterial;
class UiMat;

class MaterialManagerExt {
 public:
  // Defines ExtMaterials and its ten singleton methods. Called by
  // MaterialManager::Init.
  static void Init();
};

// What the methods taking a host material id work on: the host material's
// mirror, and for a mirror linked to a material id that id's UI material
// and live node. Each output is cleared first and stays empty when there is
// nothing to find.
void get_material_ptrs(int su_id, std::shared_ptr<SuMaterial>& mirror, std::shared_ptr<UiMat>& ui,
                       ApiNode*& node);

}  // namespace Vorlux
