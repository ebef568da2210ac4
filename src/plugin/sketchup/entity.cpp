// Deletion of mirrored entities.
#include "sketchup/entity.h"

#include <algorithm>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/su_manager.h"

namespace Vorlux {

bool Entity::Delete(int id) {
  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(id);
  if (!entity || (!entity->IsDefinition() && !entity->IsInstance())) return false;
  // A top-level instance leaving is followed by re-walking its slots; any
  // other deletion walks the whole model again.
  const uint64_t before = SketchupManager::RegistryGeneration();
  bool const followed = id != kRootDefinitionId && entity->IsInstance() &&
                        SketchupManager::ForgetTopLevelInstance(static_cast<Instance&>(*entity));
  SketchupManager::DiscardEntity(entity);
  SketchupManager::EraseEntity(id);
  if (id == kRootDefinitionId) return true;
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot()) root->ForgetChild(id);
  if (followed) {
    SketchupManager::AdoptRegistryChange(before);
  } else {
    SketchupManager::MarkModelChanged();
  }
  return true;
}

}  // namespace Vorlux
