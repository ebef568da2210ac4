#include "sketchup/sync/unreached.h"

#include <unordered_set>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/su_manager.h"
#include "sketchup/sync/structure.h"

namespace Vorlux {

void CollectUnreached(Structure& structure) {
  if (structure.reached == SketchupManager::InstanceCount()) return;
  std::vector<int> unreached;
  for (auto const& entry : SketchupManager::Entities()) {
    Entity* entity = entry.second.get();
    if (!entity || !entity->IsInstance()) continue;
    InstanceSyncMark::Walked const& mark = static_cast<Instance*>(entity)->sync.walked;
    if (mark.epoch != structure.epoch || !mark.reached) unreached.push_back(entry.first);
  }
  if (unreached.empty()) return;

  std::unordered_set<int> listed;
  for (auto const& entry : SketchupManager::Definitions())
    if (entry.second) listed.insert(entry.second->ChildIds().begin(), entry.second->ChildIds().end());
  for (int id : unreached) {
    if (listed.count(id)) continue;
    SketchupManager::DiscardEntity(SketchupManager::GetEntity(id));
    SketchupManager::EraseEntity(id);
  }
  structure.registry_generation = SketchupManager::RegistryGeneration();
}

}  // namespace Vorlux
