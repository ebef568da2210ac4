// Instances, and the front end's edits of them.
#include "sketchup/instance.h"

#include <memory>
#include <utility>
#include <vector>

#include "sketchup/su_manager.h"

namespace Vorlux {

// The record is filled in completely before SetEntity registers it; `visible` keeps its default of
// true.
void Instance::Add(InstanceRecord const& record, std::vector<Float4x4> placements, bool edit) {
  auto instance = std::make_shared<Instance>(record.id);
  instance->definition_id = record.definition_id;
  instance->material_id = record.material_id;
  instance->transform = record.transform;
  instance->placements = std::move(placements);
  if (edit) {
    // Left pending here; UpdateTransform multiplies it into `transform` later and resets it to the
    // identity.
    instance->edit_matrix = SketchupManager::GetEditTransform();
    instance->edit_mode = true;
    SketchupManager::AddEditInstance(instance);
  }
  SketchupManager::SetEntity(record.id, instance);
}

// Compares each field before writing, so resending an identical record marks nothing. The
// placements of an existing instance stay as they are, since `new_placements` is not called for
// it.
bool Instance::Update(InstanceRecord const& record, bool visible,
                      std::function<std::vector<Float4x4>()> const& new_placements) {
  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(record.id);
  if (!entity) {
    // A new instance is visible whatever the flag says.
    Add(record, new_placements(), false);
    return true;
  }
  // The static_cast below checks nothing itself, so other entity kinds must leave here.
  if (!entity->IsInstance()) return false;

  Instance& instance = static_cast<Instance&>(*entity);
  bool changed = false;
  if (instance.material_id != record.material_id) {
    instance.material_id = record.material_id;
    changed = true;
  }
  if (instance.definition_id != record.definition_id) {
    instance.definition_id = record.definition_id;
    changed = true;
  }
  if (instance.transform != record.transform) {
    instance.transform = record.transform;
    changed = true;
  }
  // With record transform T and edit transform E, a fold leaves T * E and an identity edit matrix.
  // The next Update with T restores T above and sets E pending again, so the next fold gives T *
  // E, not T * E * E.
  if (instance.edit_mode) {
    const Float4x4 edit = SketchupManager::GetEditTransform();
    if (instance.edit_matrix != edit) {
      instance.edit_matrix = edit;
      changed = true;
    }
  }
  if (instance.visible != visible) {
    instance.visible = visible;
    changed = true;
  }
  if (changed) SketchupManager::MarkInstanceChanged(instance);
  return changed;
}

bool Instance::SetEditMode(int id, bool on) {
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(id);
  if (!instance) return false;
  // Switching off leaves `edit_matrix` alone; the next UpdateTransform drops it unfolded.
  instance->edit_mode = on;
  SketchupManager::MarkInstanceChanged(*instance);
  // Listed again on every switch-on; clear_edit_list copes with duplicates.
  if (on) SketchupManager::AddEditInstance(instance);
  return true;
}

bool Instance::SetVisibility(int id, bool on) {
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(id);
  // False covers both an unknown id and a flag already at `on`, which spares a needless re-walk.
  if (!instance || instance->visible == on) return false;
  instance->visible = on;
  SketchupManager::MarkInstanceChanged(*instance);
  return true;
}

}  // namespace Vorlux
