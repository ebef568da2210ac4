#pragma once
// Scene material ids (20000 and up) and the scene materials made from the
// front end's simple description: a kind, a name, a colour and an optional
// texture image. Also restores the scene materials from the store the front
// end keeps in the model.
#include <cstdint>
#include <string>

namespace Vorlux {

class SceneEditor {
 public:
  SceneEditor();
  ~SceneEditor();
  SceneEditor(SceneEditor const&) = delete;
  SceneEditor& operator=(SceneEditor const&) = delete;

  static int GetSceneStartSlot() { return 20000; }
  // A material id written as text: decimal, leading white space and a sign
  // allowed, trailing text ignored. False when the text does not begin with
  // a number or the number does not fit an id.
  static bool ReadId(std::string const& text, int& id);

  int GetActiveMaterialId() const { return active_material_id_; }
  // The next id to hand out; one past the largest int once every id is used.
  int64_t GetFreeSlot() const { return free_slot_; }

  // Drops the UI materials of the ids handed out and starts again at 20000.
  // The registry has already been emptied.
  void Clear();
  // Moves the free slot past `id`; never moves it back.
  void UpdateFreeSlot(int id);

  // A new scene material of `kind` 0-4 (node types 17, 16, 19, 18, 20). The
  // colour is linear; a negative channel means none. `su` and `sv` are
  // accepted and unused. The new id, or -1 for a bad kind, an engine
  // refusal or when no id is left.
  int AddNewMaterial(int kind, std::string const& name, std::string const& texture, float r, float g, float b, float su,
                     float sv);

  // Replaces the scene materials with those of the model's store (see
  // MaterialManager::SetMaterialsFromStr).
  void SetMaterialsFromStr(std::string const& text);

 private:
  int active_material_id_ = -1;
  // Wider than an id: a restored id of INT_MAX still has a "next".
  int64_t free_slot_ = 20000;
};

}  // namespace Vorlux
