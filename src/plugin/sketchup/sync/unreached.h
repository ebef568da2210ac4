#pragma once
// The collection of unreached entities: after a full walk, the instances it
// did not reach and that no definition lists as a child leave the registry;
// after a re-walk, those of a few candidates that no list names.
#include <vector>

namespace Vorlux {

struct Structure;

// Only a full walk can have changed the answer (every structural change
// forces one), and when it reached every registered instance there is
// nothing to drop. What is dropped is in no slot's way and no definition's
// child list: the structure stays valid.
void CollectUnreached(Structure& structure);
// After a re-walk: the candidates (ids a child list dropped, instances
// added since) that are registered instances named by no list, the
// model's top level included, leave the registry. Such an instance is in
// no slot and in no placed definition's children: the structure stays
// valid. The candidates are used up.
void CollectUnlisted(Structure& structure, std::vector<int>& candidates);

}  // namespace Vorlux
