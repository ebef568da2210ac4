// The Ruby face ExtEntity: presence test and deletion of mirrored entities.
#include "sketchup/entity.h"

#include <algorithm>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

constexpr int kRootId = -2;

VALUE PresentExt(VALUE, VALUE id) {
  return Ruby::Result::Bool(SketchupManager::IsEntityValid(Ruby::Arg::Int(id)));
}

// Drops the entity's registry entry (a definition stays in the definition
// registry) and takes the id off the model's top-level list once.
VALUE DeleteExt(VALUE, VALUE id) {
  const int entity_id = Ruby::Arg::Int(id);
  std::shared_ptr<Entity> entity = SketchupManager::GetEntity(entity_id);
  if (!entity || (!entity->IsDefinition() && !entity->IsInstance())) return Qfalse;
  SketchupManager::DiscardEntity(entity);
  SketchupManager::EraseEntity(entity_id);
  if (entity_id == kRootId) return Qtrue;
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot()) {
    std::vector<int>& top = root->child_ids;
    auto it = std::find(top.begin(), top.end(), entity_id);
    if (it != top.end()) top.erase(it);
  }
  SketchupManager::MarkModelChanged();
  return Qtrue;
}

}  // namespace

void Entity::InitExt(VALUE klass) {
  Ruby::DefineSingleton<&PresentExt>(klass, "present?");
  Ruby::DefineSingleton<&DeleteExt>(klass, "delete");
}

}  // namespace Vorlux
