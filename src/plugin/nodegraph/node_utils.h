#pragma once
// Small shared operations on engine nodes: what counts as a material, what
// kind of item something is, how items sort in dumps, and the only ways the
// plug-in destroys engine items.
#include <functional>
#include <set>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// The node types that count as materials, in the engine's order of
// preference: 17, 16, 120, 19, 20, 18, 121. A copy of the list.
std::vector<NodeType> MaterialTypes();
bool IsMaterialType(NodeType type);

// A graph whose name starts with "vorlux sandbox" in any case; false for
// null and for anything that is not a graph.
bool IsSandbox(ApiItem const* item);
// Whether the node's name differs from its type's default name; false for null.
bool HasBeenNamed(ApiNode const* node);
// Strict weak order for listings: non-null first, graphs before nodes, then
// type number, name (byte-wise) and address.
bool CompareItems(ApiItem const* a, ApiItem const* b);
// The graph's owned items that pass the predicate; empty for a null graph.
// Without a predicate nothing passes: callers select items to act on, and an
// unset filter must not select everything.
std::set<ApiItem const*> GetOwnedItems(ApiNodeGraph const* graph, std::function<bool(ApiItem const*)> const& predicate);

// These destroy quietly (QuietDeletions): the caller lets go of what it
// destroys, and no deletion event is queued for it.
//
// Destroys a free node and nulls the caller's pointer. A pin-owned node is
// left to the node that owns it, and the pointer keeps its value.
void SafeDestroy(ApiNode*& node);
// Destroys a tree of free nodes, inputs first; pin-owned nodes survive.
// Pins are read again after each input's destruction, and the engine unlinks
// a destroyed node everywhere, so a node shared by several paths is met and
// destroyed once.
void SafeRecursiveDestroy(ApiNode*& node);
// Destroys any item (node or graph); null is ignored. Serves as the deleter
// of shared pointers to temporary graphs.
void DestroyItem(ApiItem* item);

}  // namespace NodeUtils
}  // namespace Vorlux
