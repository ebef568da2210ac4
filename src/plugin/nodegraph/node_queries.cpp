/*
 * Answers questions about an engine node tree by plain recursion from a node down through its
 * input pins. The recursive searches accept null and return at once, so empty pins need no test
 * before the descent. Collecting materials is different: it looks at the scene items and one level
 * of their pins, then hands each material to NodeToStr, which records the whole tree below it. The
 * neighbour queries at the end read only the links of one node.
 */
#include "nodegraph/node_queries.h"

#include <vorlux/values.h>

#include "nodegraph/node_json.h"
#include "nodegraph/node_utils.h"
#include "utils/engine_ids.h"

namespace Vorlux {
namespace NodeUtils {

namespace {

bool IsTextAttribute(AttributeType type) { return type == AT_FILENAME || type == AT_STRING; }

bool IsTransformType(NodeType type) {
  return type == Ids::Node::k2dTransform || type == Ids::Node::kScaleTransform || type == Ids::Node::k3dTransform ||
         type == Ids::Node::kUvTransform || type == Ids::Node::kTransformValue;
}

// The index of the node's first text attribute called `name`, or kInvalidIndex.
uint32_t TextAttributeIndex(ApiNode const* node, std::string const& name, uint32_t from) {
  for (uint32_t index = from; index < node->attrCount(); ++index) {
    char const* attribute = node->attrNameIx(index);
    if (IsTextAttribute(node->attrTypeIx(index)) && attribute && name == attribute) return index;
  }
  return kInvalidIndex;
}

void CollectMaterial(ApiNode* node, std::set<ApiNode*>& seen, std::vector<ApiNode*>& order) {
  // The set tells whether a node was met before, while the vector keeps the order; the set alone
  // would iterate by address.
  if (node && IsMaterialType(node->type()) && seen.insert(node).second) order.push_back(node);
}

}  // namespace

std::string FindStringParam(ApiNode* node, std::string const& name) {
  if (!node) return std::string();
  // An attribute with the right name but empty text does not end the search: it resumes at index +
  // 1, then goes on to the inputs.
  for (uint32_t index = TextAttributeIndex(node, name, 0); index != kInvalidIndex;
       index = TextAttributeIndex(node, name, index + 1)) {
    char const* text = node->getStringIx(index);
    if (text && *text) return text;
  }
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
    std::string found = FindStringParam(node->connectedNodeIx(pin), name);
    if (!found.empty()) return found;
  }
  return std::string();
}

ApiNode* FindStringParamOwner(ApiNode* node, std::string const& name) {
  if (!node) return nullptr;
  // Empty text is enough here, so this node can differ from the one whose text FindStringParam
  // returns.
  if (TextAttributeIndex(node, name, 0) != kInvalidIndex) return node;
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin)
    if (ApiNode* owner = FindStringParamOwner(node->connectedNodeIx(pin), name)) return owner;
  return nullptr;
}

void FindAllPinNodes(ApiNode* node, std::string const& pin_name, std::vector<ApiNode*>& out) {
  if (!node) return;
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
    ApiNode* input = node->connectedNodeIx(pin);
    if (!input) continue;
    char const* name = node->pinNameIx(pin);
    // Added before the descent, so a node precedes the matches found below it; one reached by two
    // paths is added twice.
    if (name && pin_name == name) out.push_back(input);
    FindAllPinNodes(input, pin_name, out);
  }
}

void FindAllTransformNodes(ApiNode* node, std::map<ApiNode*, bool>& out) {
  if (!node) return;
  if (IsTransformType(node->type())) out[node] = true;
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) FindAllTransformNodes(node->connectedNodeIx(pin), out);
}

ApiNode* FindMainMesh(ApiItemArray const& items) {
  for (ApiItem* item : items) {
    ApiNode* node = item ? item->toNode() : nullptr;
    if (!node || node->type() != Ids::Node::kRenderTarget) continue;
    // A render target with an empty mesh pin is passed over and the next item is tried.
    if (ApiNode* geometry = node->connectedNode(Ids::Pin::kMesh)) return geometry;
  }
  return nullptr;
}

Json::Value FindAllMaterials(ApiItemArray const& items) {
  // Material nodes among the items and on their pins, first met first.
  std::set<ApiNode*> seen;
  std::vector<ApiNode*> order;
  for (ApiItem* item : items) {
    ApiNode* node = item ? item->toNode() : nullptr;
    if (!node) continue;
    CollectMaterial(node, seen, order);
    // One level is enough to find materials in use; deeper ones appear inside the record of the
    // node that uses them.
    for (uint32_t pin = 0; pin < node->pinCount(); ++pin) CollectMaterial(node->connectedNodeIx(pin), seen, order);
  }
  // Their records; null when none was written.
  Json::Value records;
  for (ApiNode* node : order) {
    Json::Value record = NodeToStr(node, true);
    // The first append turns the null value into an array, so with nothing appended the result
    // stays null, not an empty array.
    if (!record.isNull()) records.append(record);
  }
  return records;
}

std::set<ApiNode*> AllInputNodes(ApiNode* node) {
  std::set<ApiNode*> inputs;
  if (!node) return inputs;
  // Several empty pins leave a single null in the set, so callers must test each entry.
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) inputs.insert(node->connectedNodeIx(pin));
  return inputs;
}

std::set<ApiNode*> AllOutputNodes(ApiNode* node) {
  std::set<ApiNode*> outputs;
  if (!node) return outputs;
  ApiNodeArray destinations;
  node->destinationNodes(destinations);
  outputs.insert(destinations.begin(), destinations.end());
  return outputs;
}

size_t CountOutputs(ApiNode const* node) {
  if (!node) return 0;
  ApiNodeArray destinations;
  node->destinationNodes(destinations);
  // Counts links, not users: a node linking this one through two pins gives 2 here but one entry
  // in AllOutputNodes.
  return destinations.size();
}

bool IsOrphanNode(ApiNode const* node) { return CountOutputs(node) == 0; }

unsigned int VisibleInputs(ApiNode const* node) {
  if (!node) return 0;
  unsigned int count = 0;
  for (uint32_t pin = 0; pin < node->pinCount(); ++pin) {
    ApiNode const* input = node->connectedNodeIx(pin);
    // Counted per pin, so a free node on two pins adds 2.
    if (input && input->graphOwner()) ++count;
  }
  return count;
}

}  // namespace NodeUtils
}  // namespace Vorlux
