/*
 * Drops instances that nothing uses from the entity registry, in two ways that share the walk
 * marks, the reached count and the registry generation kept in the structure. After a full walk,
 * the marks pick the suspects and the child lists of the registered definitions spare some of
 * them. After a re-walk, a given set of ids is searched for in the child lists, the root's
 * included. Both end by bringing the structure's registry generation up to date, since their own
 * erasures change the registry.
 */
#include "sketchup/sync/unreached.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

#include "sketchup/definition.h"
#include "sketchup/instance.h"
#include "sketchup/su_manager.h"
#include "sketchup/sync/structure.h"

namespace Vorlux {

void CollectUnreached(Structure& structure) {
  if (structure.reached == SketchupManager::InstanceCount()) return;
  // Ids are gathered first and erased later, because erasing during the loop would disturb the map
  // being iterated.
  std::vector<int> unreached;
  for (auto const& entry : SketchupManager::Entities()) {
    Entity* entity = entry.second.get();
    if (!entity || !entity->IsInstance()) continue;
    InstanceSyncMark::Walked const& mark = static_cast<Instance*>(entity)->sync.walked;
    // A reached flag counts only with the current epoch: one left by an earlier walk says nothing
    // about this one.
    if (mark.epoch != structure.epoch || !mark.reached) unreached.push_back(entry.first);
  }
  if (unreached.empty()) return;
  // The registry is a hash map: entities go in id order whatever its order.
  std::sort(unreached.begin(), unreached.end());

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

namespace Vorlux {

namespace {

// Notes in `named` which of `candidates` (sorted, no duplicates) the list
// names; `unnamed` counts those not noted yet.
void NoteNamed(std::vector<int> const& candidates, std::vector<int> const& list, std::vector<char>& named,
               size_t& unnamed) {
  for (int id : list) {
    // With candidates {4, 7, 9} and list {7, 7, 12}, the first 7 sets named[1] and lowers
    // `unnamed` from 3 to 2; the second 7 and 12 change nothing.
    auto at = std::lower_bound(candidates.begin(), candidates.end(), id);
    if (at == candidates.end() || *at != id) continue;
    char& seen = named[static_cast<size_t>(at - candidates.begin())];
    if (!seen) {
      seen = 1;
      if (--unnamed == 0) return;
    }
  }
}

}  // namespace

void CollectUnlisted(Structure& structure, std::vector<int>& candidates) {
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [](int id) {
                                    std::shared_ptr<Entity> entity = SketchupManager::GetEntity(id);
                                    return !entity || !entity->IsInstance();
                                  }),
                   candidates.end());
  if (candidates.empty()) return;
  std::sort(candidates.begin(), candidates.end());
  // A repeated id would be looked up again after its erasure, and the loop below dereferences the
  // entity unchecked.
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<char> named(candidates.size(), 0);
  size_t unnamed = candidates.size();
  if (std::shared_ptr<Definition> root = SketchupManager::GetRoot())
    NoteNamed(candidates, root->ChildIds(), named, unnamed);
  for (auto const& entry : SketchupManager::Definitions()) {
    if (unnamed == 0) break;
    if (entry.second) NoteNamed(candidates, entry.second->ChildIds(), named, unnamed);
  }
  const uint64_t before = SketchupManager::RegistryGeneration();
  for (size_t c = 0; c < candidates.size(); ++c) {
    if (named[c]) continue;
    int const id = candidates[c];
    std::shared_ptr<Entity> entity = SketchupManager::GetEntity(id);
    Instance& instance = static_cast<Instance&>(*entity);
    InstanceSyncMark::Walked& mark = instance.sync.walked;
    // Keeps the count in step with the registry, as CollectUnreached compares it with
    // InstanceCount().
    if (mark.epoch == structure.epoch && mark.reached && structure.reached) --structure.reached;
    mark = InstanceSyncMark::Walked();
    // These maps are keyed by address, so the entries go while `entity` still holds the instance.
    structure.more_slots.erase(&instance);
    structure.more_parents.erase(&instance);
    SketchupManager::DiscardEntity(entity);
    SketchupManager::EraseEntity(id);
  }
  candidates.clear();
  // If the structure was already behind before these erasures, its old generation stays, so the
  // earlier change remains noticeable.
  if (structure.valid && structure.registry_generation == before)
    structure.registry_generation = SketchupManager::RegistryGeneration();
}

}  // namespace Vorlux
