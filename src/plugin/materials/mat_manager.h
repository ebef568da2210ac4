#pragma once
// The material manager: engine materials by id (10000-19999 library
// materials, 20000 and up scene materials), their node records, their links
// to the mirrored SketchUp materials, and the two companions that hand the
// ids out.
#include <cstdint>
#include <memory>
#include <string>

#include <json/json.h>

namespace Vorlux {

class ApiNode;
class SceneEditor;
class UiMat;
class VxsMaterialLoader;

class MaterialManager {
 public:
  static bool Init();
  static void Cleanup();

  // Destroys every live material node and empties the registry and the
  // links; both id counters start again (the category counter does not).
  static void CleanMaterials();
  // Forgets the id's node (not destroyed), record and UI material.
  static void EraseMaterial(int id);

  // The id's live node, built from its record on first use (a failed build
  // is remembered as null and tried again next time); null when the id has
  // no record.
  static ApiNode* GetMaterialNode(int id);
  // A null node or a null record removes the entry.
  static void SetMaterial(int id, ApiNode* node);
  static void SetMaterial(int id, Json::Value const& record);
  // The id's record, or null.
  static Json::Value GetMaterialRecord(int id);

  static std::shared_ptr<UiMat> GetUiMaterial(int id);
  // An empty pointer removes the entry.
  static void SetUiMaterial(int id, std::shared_ptr<UiMat> material);
  // Removes the UI materials of the ids first <= id < end.
  static void RemoveUiMaterials(int64_t first, int64_t end);
  // Gives the id a new UI material showing `name` (no preview yet); an
  // earlier one of the id, with its preview, is dropped: it showed another
  // material. Called wherever a material is registered under an id.
  static void CreateUiMaterial(int id, std::string const& name);
  // The display name a node record carries ("" without one).
  static std::string RecordName(Json::Value const& record);
  // Whether any material id has `node` as its live node.
  static bool HoldsNode(ApiNode const* node);

  static int GetNextCategory();
  static void SetNextCategory(int category);

  // The companions; the manager keeps them until the bundle unloads.
  static VxsMaterialLoader* GetVxsLoader();
  static SceneEditor* GetSceneEditor();

  // The scene material linked to the SketchUp material, or -1.
  static int GetSuToVorluxLink(int su_id);
  // Links one SketchUp material and one scene material (id >= 20000) to
  // each other only, dropping their previous links. Library ids are never
  // linked.
  static void LinkSuWithVorlux(int su_id, int vor_id);
  static void UnlinkSuFromVorlux(int su_id);

  // The editor window destroys `node`: every id using it forgets it (the
  // records stay, so the materials can be rebuilt).
  static void DiscardVorluxMaterial(ApiNode* node);
  // Someone else deleted `node` (the user, in the engine window): every id
  // using it forgets it; the records stay, so the next use rebuilds the
  // material from its record.
  static void ForgetNode(ApiNode const* node);
  // The editor window swaps `old_node` for `new_node`: every id using the
  // old node takes the new one, its record and (for its UI material) its name.
  static void ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node);

  // Replaces the scene materials with those of the store the front end
  // keeps in the model ({"materials": {"<id>": <node record>, ...}}).
  static void SetMaterialsFromStr(std::string const& text);

  // Renders a 256 x 256 preview of material `id` (its live node, else a
  // node built from its record for this preview only) and writes it as a
  // PNG to `path`. False when the id has neither, the engine refuses the
  // preview or the file cannot be written.
  static bool SavePngTexture(std::string const& path, int id);
};

}  // namespace Vorlux
