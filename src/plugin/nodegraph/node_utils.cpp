#include "nodegraph/node_utils.h"

#include <algorithm>

namespace Vorlux {
namespace NodeUtils {

namespace {
const std::vector<NodeType>& MaterialTypeList() {
  static const std::vector<NodeType> types{17, 16, 120, 19, 20, 18, 121};
  return types;
}
}  // namespace

std::vector<NodeType> MaterialTypes() { return MaterialTypeList(); }

bool IsMaterialType(NodeType type) {
  const std::vector<NodeType>& types = MaterialTypeList();
  return std::find(types.begin(), types.end(), type) != types.end();
}

void SafeDestroy(ApiNode*& node) {
  if (!node || node->pinOwned()) return;
  node->destroy();
  node = nullptr;
}

void SafeRecursiveDestroy(ApiNode*& node) {
  if (!node) return;
  for (uint32_t index = 0; index < node->pinCount(); ++index) {
    // A copy, so that the node's own pins are not touched by the recursion.
    ApiNode* input = node->connectedNodeIx(index);
    SafeRecursiveDestroy(input);
  }
  SafeDestroy(node);
}

void DestroyItem(ApiItem* item) {
  if (item) item->destroy();
}

}  // namespace NodeUtils
}  // namespace Vorlux
