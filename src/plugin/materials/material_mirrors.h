#pragma once
// The mirrored host materials by host id, kept in the material layer so that
// the material code finds them without reaching up into the model mirror;
// SketchupManager answers for them to the layers above.
#include <map>
#include <memory>

namespace Vorlux {

class ApiNode;
class SuMaterial;

class MaterialMirrors {
 public:
  using Map = std::map<int, std::shared_ptr<SuMaterial>>;

  static Map const& All();
  // Null when `id` has no mirror.
  static std::shared_ptr<SuMaterial> Get(int id);
  static bool IsValid(int id);
  static void Set(int id, std::shared_ptr<SuMaterial> material);
  static void Flush();
  // An engine material node is about to disappear: every mirror lets go of
  // it, and the mirrors left without an engine node are erased.
  static void DiscardVorluxMaterial(ApiNode* node);
  // The mirror of `id` that DiscardVorluxMaterial erased while something
  // else (the faces of a mesh) still holds it; null when there is none. It
  // is handed out once: the caller registers it again.
  static std::shared_ptr<SuMaterial> TakeDropped(int id);
  // An engine material node was replaced: mirrors that render with it
  // render with the new one.
  static void ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node);
  // Whether some mirror renders with `node`.
  static bool HoldsVorluxMaterial(ApiNode const* node);

  // A mirror already on faces renders with another node: the meshes that use
  // it are mapped again. The model mirror, which holds the meshes, installs
  // the operation at start-up; until then there are no meshes to map.
  using RemapMeshesFn = void (*)(SuMaterial const& material);
  static void SetRemapMeshes(RemapMeshesFn remap);
  static void RemapMeshes(SuMaterial const& material);
};

}  // namespace Vorlux
