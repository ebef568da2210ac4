/*
 * Classifies engine items, orders them for listings and destroys them. The tests and the ordering
 * only read items, and a missing name counts as empty text. Every destruction here happens under a
 * QuietDeletions guard, so the deletion listener is not told and callers must drop their other
 * pointers themselves.
 */
#include "nodegraph/node_utils.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "nodegraph/deletion_sync.h"
#include "utils/engine_ids.h"

namespace Vorlux {
namespace NodeUtils {

namespace {
std::vector<NodeType> const& MaterialTypeList() {
  static const std::vector<NodeType> types{Ids::Node::kDiffuseMaterial,   Ids::Node::kGlossyMaterial,
                                           Ids::Node::kUniversalMaterial, Ids::Node::kMetallicMaterial,
                                           Ids::Node::kToonMaterial,      Ids::Node::kSpecularMaterial,
                                           Ids::Node::kLayeredMaterial};
  return types;
}

std::regex const& SandboxPattern() {
  static const std::regex pattern("^vorlux sandbox", std::regex::ECMAScript | std::regex::icase);
  return pattern;
}

char const* Text(char const* text) { return text ? text : ""; }
}  // namespace

std::vector<NodeType> MaterialTypes() { return MaterialTypeList(); }

bool IsMaterialType(NodeType type) {
  std::vector<NodeType> const& types = MaterialTypeList();
  return std::find(types.begin(), types.end(), type) != types.end();
}

// The pattern is anchored and ignores case: a graph called "Vorlux Sandbox 2" matches, "My vorlux
// sandbox" does not.
bool IsSandbox(ApiItem const* item) {
  if (!item || !item->isGraph()) return false;
  return std::regex_search(Text(item->name()), SandboxPattern());
}

// A node renamed to exactly its type's default name still counts as unnamed; without type info,
// any non-empty name counts as given.
bool HasBeenNamed(ApiNode const* node) {
  if (!node) return false;
  ApiNodeInfo const* info = node->info();
  return std::strcmp(Text(node->name()), info ? Text(info->mDefaultName) : "") != 0;
}

// Graphs come before nodes and nulls last; then type, name and finally address decide, so two
// distinct items never tie.
bool CompareItems(ApiItem const* a, ApiItem const* b) {
  if (!a || !b) return a != nullptr;
  if (a->isGraph() != b->isGraph()) return a->isGraph();
  // Kinds are read without toNode/toGraph, which refuse destroyed items:
  // a dump may list an item the user has just deleted.
  auto type = [](ApiItem const* item) {
    return item->isGraph() ? static_cast<ApiNodeGraph const*>(item)->type() : static_cast<ApiNode const*>(item)->type();
  };
  int const type_a = type(a);
  int const type_b = type(b);
  if (type_a != type_b) return type_a < type_b;
  int const names = std::strcmp(Text(a->name()), Text(b->name()));
  if (names != 0) return names < 0;
  return std::less<ApiItem const*>()(a, b);
}

std::set<ApiItem const*> GetOwnedItems(ApiNodeGraph const* graph,
                                       std::function<bool(ApiItem const*)> const& predicate) {
  std::set<ApiItem const*> selected;
  if (!graph || !predicate) return selected;
  ApiItemArray items;
  graph->getOwnedItems(items);
  for (ApiItem* item : items)
    if (predicate(item)) selected.insert(item);
  return selected;
}

// A pin-owned node is left alone and `node` stays non-null, which tells the caller that nothing
// was destroyed.
void SafeDestroy(ApiNode*& node) {
  if (!node || node->pinOwned()) return;
  const QuietDeletions quiet;
  node->destroy();
  node = nullptr;
}

// Inputs go first, while the node's pins can still be read. A pin-owned input survives its own
// call, but free nodes below it are destroyed, even if something outside the tree uses them.
void SafeRecursiveDestroy(ApiNode*& node) {
  if (!node) return;
  for (uint32_t index = 0; index < node->pinCount(); ++index) {
    // A copy, so that the node's own pins are not touched by the recursion.
    ApiNode* input = node->connectedNodeIx(index);
    SafeRecursiveDestroy(input);
  }
  SafeDestroy(node);
}

// Unlike SafeDestroy, this does not spare pin-owned nodes, and the caller's pointer is left
// dangling.
void DestroyItem(ApiItem* item) {
  if (!item) return;
  const QuietDeletions quiet;
  item->destroy();
}

}  // namespace NodeUtils
}  // namespace Vorlux
