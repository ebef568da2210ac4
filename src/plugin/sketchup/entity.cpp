// Deletion of mirrored entities.
#include "sketchup/entity.h"

#include <algorithm>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/su_manager.h"

namespace Vorlux {

bool Entity::Delete(int id) {
  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(id);
  if (!entity || (!entity->IsDefinition() && !entity->IsInstance())) return false;
  SketchupManager::DiscardEntity(entity);
  SketchupManager::EraseEntity(id);
  if (id == kRootDefinitionId) return true;
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot()) root->RemoveChild(id);
  SketchupManager::MarkModelChanged();
  return true;
}

}  // namespace Vorlux
