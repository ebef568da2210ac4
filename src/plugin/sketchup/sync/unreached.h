#pragma once
// The collection of unreached entities: after a full walk, the instances it
// did not reach and that no definition lists as a child leave the registry.
namespace Vorlux {

struct Structure;

// Only a full walk can have changed the answer (every structural change
// forces one), and when it reached every registered instance there is
// nothing to drop. What is dropped is in no slot's way and no definition's
// child list: the structure stays valid.
void CollectUnreached(Structure& structure);

}  // namespace Vorlux
