#pragma once
// What the front end asks of the material manager (ExtMaterials), in plain
// values: new and restored scene materials, a host material's graph with its
// texture files, texture scales, names and previews.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

class ApiNode;
class SuMaterial;
class UiMat;

// The description a new scene material starts from: the host's 0-255
// colour channels, its texture and texture scale.
struct MaterialDescription {
  bool given = false;  // false: the editor's defaults
  std::string name;
  double r = 0.0, g = 0.0, b = 0.0;
  std::string texture;
  float su = 0.0f, sv = 0.0f;
};

// A host material's graph as text, and its texture files: per file its
// names (the first the smallest) and its Base64 content.
struct SerializedMaterial {
  struct File {
    std::vector<std::string> names;
    std::string base64;
  };
  std::string text;
  std::vector<File> files;
};

class MaterialRequests {
 public:
  // A new scene material of kind `type` (0-4); -1 for another kind (the
  // description is then not read) or without an editor.
  static int Create(int type, std::function<MaterialDescription()> const& describe);
  static int ActiveMaterialId();            // -1 without an editor
  static std::string MaterialName(int id);  // "" without one
  // The preview file of the host material's linked scene material; `refresh`
  // renders it again first. "" when there is none on disk.
  static std::string PreviewPath(int su_id, bool refresh);
  // The texture scale the host material's linked node shows; false without.
  static bool TextureScale(int su_id, Vec3<float>& scale);
  // False when the host material has no node or the node no text.
  static bool Serialize(int su_id, SerializedMaterial& out);
  // Stores the scene material record `json_text` under the id `id_text`
  // names; false for a malformed id, a slot below the scene materials, an
  // unparsable record or one the engine builds no node from.
  static bool SetSceneMaterial(std::string const& id_text, std::string const& json_text);
};

// What the requests taking a host material id work on: the host material's
// mirror, and for a mirror linked to a material id that id's UI material
// and live node. Each output is cleared first and stays empty when there is
// nothing to find.
void get_material_ptrs(int su_id, std::shared_ptr<SuMaterial>& mirror, std::shared_ptr<UiMat>& ui, ApiNode*& node);

// The texture scale a material shows: the scale of the first texture
// transform on one of the node's direct inputs (pin 243 of the node there)
// whose scale has neither axis zero and is not (1, 1, 1). False when there
// is none.
bool FindTextureScale(ApiNode* node, Vec3<float>& scale);

// The scale a preview renders the material at: ten repeats per unit of the
// material's texture scale, (10 / x, 10 / y); (1, 1) without one.
Vec2<float> PreviewScale(ApiNode* node);

}  // namespace Vorlux
