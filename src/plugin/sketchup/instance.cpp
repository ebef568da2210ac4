// Instances, and the front end's edits of them.
#include "sketchup/instance.h"

#include <memory>
#include <utility>
#include <vector>

#include "sketchup/su_manager.h"

namespace Vorlux {

// Only the step from no reasons to some reports the instance; later reasons just add their bits. A
// move followed by a hide leaves 1 | 2 = 3 after a single report, and the next report comes only
// after ClearDirty.
void Instance::MarkDirty(uint8_t reasons) {
  bool const first = dirty_ == 0;
  dirty_ |= reasons;
  if (first) SketchupManager::MarkInstanceChanged(*this);
}

bool Instance::SetTransform(Float4x4 const& transform) {
  if (transform_ == transform) return false;
  transform_ = transform;
  MarkDirty(kTransform);
  return true;
}

bool Instance::SetEditMatrix(Float4x4 const& matrix) {
  if (EditMatrix() == matrix) return false;
  StoreEditMatrix(matrix);
  MarkDirty(kTransform);
  return true;
}

// Marks nothing, so UpdateTransform can drop a folded matrix during the walk without making the
// instance dirty again; SetEditMatrix adds the mark itself.
void Instance::StoreEditMatrix(Float4x4 const& matrix) {
  // The rare state also holds the placements, so an identity matrix frees it only when that list
  // is empty.
  if (IsExactIdentity(matrix) && Placements().empty()) {
    rare_.reset();
    return;
  }
  Rare().edit_matrix = matrix;
}

// One shared object, so EditMatrix can return a reference when there is no rare state;
// IsExactIdentity compares against its bytes.
Float4x4 const& Instance::Identity() {
  static Float4x4 const identity;
  return identity;
}

std::vector<Float4x4> const& Instance::NoPlacements() {
  static std::vector<Float4x4> const none;
  return none;
}

bool Instance::SetVisible(bool visible) {
  if (visible_ == visible) return false;
  visible_ = visible;
  MarkDirty(kVisibility);
  return true;
}

bool Instance::SetMaterialId(int material_id) {
  if (material_id_ == material_id) return false;
  material_id_ = material_id;
  MarkDirty(kMaterial);
  return true;
}

bool Instance::SetDefinitionId(int definition_id) {
  if (definition_id_ == definition_id) return false;
  definition_id_ = definition_id;
  MarkDirty(kDefinition);
  return true;
}

bool Instance::SetPlacements(std::vector<Float4x4> placements) {
  if (Placements() == placements) return false;
  // An empty list that gets here replaces a filled one, so the rare state exists. It must stay
  // while an edit matrix is pending, or that matrix would be lost.
  if (placements.empty() && IsExactIdentity(EditMatrix())) {
    rare_.reset();
  } else {
    Rare().placements = std::move(placements);
  }
  MarkDirty(kPlacements);
  return true;
}

void Instance::SetEditFlag(bool on) {
  edit_mode_ = on;
  MarkDirty(kEditState);
}

void Instance::Add(InstanceRecord const& record, std::vector<Float4x4> placements, bool edit) {
  auto instance = std::make_shared<Instance>(record, std::move(placements));
  if (edit) {
    instance->StoreEditMatrix(SketchupManager::GetEditTransform());
    instance->edit_mode_ = true;
    SketchupManager::AddEditInstance(instance);
  }
  // Asking whether the id is new settles the registry's waiting adds, so
  // it is asked only when the application can follow the add: not while a
  // model is loaded, when adds come by the hundred thousand.
  if (!SketchupManager::FollowsRegistryEdits()) {
    SketchupManager::SetEntity(record.id, instance);
    return;
  }
  const uint64_t before = SketchupManager::RegistryGeneration();
  // Asked before SetEntity, after which the id would always be found. Replacing an existing entity
  // is not noted as an add.
  bool const fresh = !SketchupManager::GetEntity(record.id);
  SketchupManager::SetEntity(record.id, instance);
  if (fresh) SketchupManager::NoteInstanceAdded(record.id, before);
}

bool Instance::Update(InstanceRecord const& record, bool visible,
                      std::function<std::vector<Float4x4>()> const& new_placements) {
  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(record.id);
  if (!entity) {
    // A new instance is visible whatever the flag says.
    Add(record, new_placements(), false);
    return true;
  }
  if (!entity->IsInstance()) return false;

  Instance& instance = static_cast<Instance&>(*entity);
  bool changed = instance.SetMaterialId(record.material_id);
  // The setter stands left of || so that it runs even when an earlier field changed; the other way
  // round, a new material would hide a new definition or transform.
  changed = instance.SetDefinitionId(record.definition_id) || changed;
  changed = instance.SetTransform(record.transform) || changed;
  // Outside edit mode the matrix is left alone; UpdateTransform discards a leftover one.
  if (instance.edit_mode_) changed = instance.SetEditMatrix(SketchupManager::GetEditTransform()) || changed;
  changed = instance.SetVisible(visible) || changed;
  return changed;
}

bool Instance::SetEditMode(int id, bool on) {
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(id);
  if (!instance) return false;
  instance->SetEditFlag(on);
  // Listed again on every switch-on; clear_edit_list copes with duplicates.
  if (on) SketchupManager::AddEditInstance(instance);
  return true;
}

bool Instance::SetVisibility(int id, bool on) {
  std::shared_ptr<Instance> instance = SketchupManager::GetInstance(id);
  // An unknown id and an unchanged flag both give false.
  return instance && instance->SetVisible(on);
}

}  // namespace Vorlux
