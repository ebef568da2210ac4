#pragma once
// Searches of an engine node tree and the neighbours of one node. A tree is
// the node and everything linked to its input pins, walked depth first, pin
// by pin in index order, once per path that reaches a node (the engine
// refuses links that would close a cycle).
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <json/json.h>

#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// The first non-empty text of a text attribute (types 10, 11) called `name`
// in the tree; empty when there is none.
std::string FindStringParam(ApiNode* node, std::string const& name);
// The first node of the tree with a text attribute called `name`, whatever
// its text; null when there is none.
ApiNode* FindStringParamOwner(ApiNode* node, std::string const& name);
// Appends, in walk order, every node linked to a pin called `pin_name`
// anywhere in the tree (once per path).
void FindAllPinNodes(ApiNode* node, std::string const& pin_name, std::vector<ApiNode*>& out);
// Marks every transform node of the tree (types 27, 28, 29, 66, 67) true.
void FindAllTransformNodes(ApiNode* node, std::map<ApiNode*, bool>& out);

// The geometry (pin 111) of the first render target among the items that has
// one; null when none has, even with meshes among the items (a scene without
// a render target names no main geometry).
ApiNode* FindMainMesh(ApiItemArray const& items);
// Node records (with full pin descriptions) of the material nodes among the
// items and of those linked directly to the items' pins, each once, in the
// order they are first met; null when there are none. The order is that of
// the scene, so a file imported again lists its materials the same way.
Json::Value FindAllMaterials(ApiItemArray const& items);

// The nodes on the node's pins; an empty pin contributes null.
std::set<ApiNode*> AllInputNodes(ApiNode* node);
// The nodes that use the node through a pin, each once.
std::set<ApiNode*> AllOutputNodes(ApiNode* node);
// One per link from the node (a user linking it twice counts twice).
size_t CountOutputs(ApiNode const* node);
// True for null and for a node nothing uses.
bool IsOrphanNode(ApiNode const* node);
// The node's pins holding a free node (one a graph owns), not a pin-owned one.
unsigned int VisibleInputs(ApiNode const* node);

}  // namespace NodeUtils
}  // namespace Vorlux
