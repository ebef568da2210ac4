#pragma once
// The Ruby face of the material manager: the class ExtMaterials, through
// which the front end creates and restores scene materials, serialises a
// host material's engine graph with its texture files, asks for texture
// scales, names and previews, and hashes file paths.
#include <memory>

#include <vorlux/values.h>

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

// The texture scale a material shows: the scale of the first texture
// transform on one of the node's direct inputs (pin 243 of the node there)
// whose scale has neither axis zero and is not (1, 1, 1). False when there
// is none.
bool FindTextureScale(ApiNode* node, Vec3<float>& scale);

// The scale a preview renders the material at: ten repeats per unit of the
// material's texture scale, (10 / x, 10 / y); (1, 1) without one.
Vec2<float> PreviewScale(ApiNode* node);

}  // namespace Vorlux
