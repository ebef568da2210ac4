#pragma once
// Small shared operations on engine nodes: what counts as a material, and
// the only ways the plug-in destroys engine items.
#include <vector>

#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// The node types that count as materials, in the engine's order of
// preference: 17, 16, 120, 19, 20, 18, 121. A copy of the list.
std::vector<NodeType> MaterialTypes();
bool IsMaterialType(NodeType type);

// Destroys a free node and nulls the caller's pointer. A pin-owned node is
// left to the node that owns it, and the pointer keeps its value.
void SafeDestroy(ApiNode*& node);
// Destroys a tree of free nodes, inputs first; pin-owned nodes survive.
// Each free node must be reachable once only.
void SafeRecursiveDestroy(ApiNode*& node);
// Destroys any item (node or graph); null is ignored. Serves as the deleter
// of shared pointers to temporary graphs.
void DestroyItem(ApiItem* item);

}  // namespace NodeUtils
}  // namespace Vorlux
