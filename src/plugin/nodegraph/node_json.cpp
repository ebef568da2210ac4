#include "nodegraph/node_json.h"

#include <glog/logging.h>

#include <string>

#include <vorlux/graph.h>

#include "nodegraph/node_attributes.h"
#include "nodegraph/node_utils.h"
#include "utils/document_reader.h"
#include "utils/engine_ids.h"

namespace Vorlux {
namespace NodeUtils {

namespace {

constexpr NodeType kNoType = -1;  // a record without "type"; in an update: make the pin empty

char const* Text(char const* text) { return text ? text : ""; }

Json::Value const& Member(Json::Value const& value, char const* key) {
  static const Json::Value null_value;
  if (!value.isObject()) return null_value;
  Json::Value const* found = value.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : null_value;
}

// What a record says about its own node, read without letting the JSON
// library throw. A record with a member of the wrong kind is not applied at
// all: that keeps a half-written node out of the scene.
struct RecordHead {
  NodeType type = kNoType;
  bool pin_owned = false;
  std::string name;  // only a JSON string names the node
  std::string problem;

  explicit RecordHead(Json::Value const& record) {
    if (!record.isObject()) {
      problem = "the record is not an object";
      return;
    }
    DocumentReader reader(record);
    type = reader.Int("type", kNoType);
    pin_owned = reader.Bool("pin_owned", false);
    problem = reader.error();
    Json::Value const& name_value = Member(record, "name");
    if (name_value.isString()) name = name_value.asString();
    for (char const* list : {"params", "nodes"}) {
      Json::Value const& member = Member(record, list);
      if (problem.empty() && !member.isNull() && !member.isArray()) {
        problem = std::string("\"") + list + "\" is not an array";
      }
    }
  }
  bool ok() const { return problem.empty(); }
};

// `owner` and `pin` (null and 0 for a top record) say where a record below the top stood: records of pins
// often carry no name of their own.
void LogSkippedRecord(RecordHead const& head, ApiNode* owner, PinId pin) {
  std::string place;
  if (owner)
    place = std::string(" on pin \"") + Text(owner->pinName(pin)) + "\" of node \"" + Text(owner->name()) + "\"";
  LOG(ERROR) << "Skipped node record \"" << head.name << "\"" << place << ": " << head.problem;
}

// The name of the pin a pin entry belongs to ("info"."name"), or empty when
// the entry has none; an entry of the wrong shape is reported and skipped.
std::string PinEntryName(Json::Value const& entry, ApiNode* owner) {
  std::string problem;
  std::string name;
  if (!entry.isObject()) {
    problem = "the entry is not an object";
  } else {
    Json::Value const& info = Member(entry, "info");
    DocumentReader reader(info);
    name = reader.Text("name", "");
    if (!info.isObject() && !info.isNull()) {
      problem = "\"info\" is not an object";
    } else if (!reader.ok()) {
      problem = "\"info\": " + reader.error();
    }
  }
  if (!problem.empty()) {
    LOG(ERROR) << "Skipped pin entry of node \"" << Text(owner->name()) << "\": " << problem;
    return std::string();
  }
  return name;
}

void ApplyParams(Json::Value const& params, ApiNode* node) {
  if (params.isNull()) return;
  for (Json::Value const& record : params) SetAttribute(record, node);
  node->evaluate();
}

ApiNode* NodeOnPin(ApiNode* node, PinId pin, ApiNode* except) {
  ApiNode* input = node->connectedNode(pin);
  return input != except && IsImage(input) ? input : nullptr;
}

// The image texture of `material` whose placement a new texture takes over.
ApiNode* ReferenceTexture(ApiNode* material, ApiNode* new_node) {
  if (ApiNode* found = NodeOnPin(material, Ids::Pin::kDiffuse, new_node)) return found;
  if (ApiNode* found = NodeOnPin(material, Ids::Pin::kBump, new_node)) return found;
  if (ApiNode* found = NodeOnPin(material, Ids::Pin::kNormal, new_node)) return found;
  if (material->type() == Ids::Node::kGlossyMaterial) {
    if (ApiNode* found = NodeOnPin(material, Ids::Pin::kRoughness, new_node)) return found;
  }
  if (material->type() == Ids::Node::kSpecularMaterial) {
    if (ApiNode* found = NodeOnPin(material, Ids::Pin::kReflection, new_node)) return found;
    if (ApiNode* found = NodeOnPin(material, Ids::Pin::kTransmission, new_node)) return found;
  }
  ApiNode* holder = material->connectedNode(Ids::Pin::kDisplacement);
  ApiNode* image = holder ? holder->connectedNode(Ids::Pin::kTexture) : nullptr;
  return IsImage(image) ? image : nullptr;
}

}  // namespace

std::string RecordProblem(Json::Value const& record) {
  if (record.isNull()) return std::string();
  return RecordHead(record).problem;
}

bool IsImage(ApiNode* node) {
  if (!node) return false;
  const NodeType type = node->type();
  if (type != Ids::Node::kImageTexture && type != Ids::Node::kAlphaImage && type != Ids::Node::kFloatImage)
    return false;
  return node->connectedNode(Ids::Pin::kTransform) != nullptr;
}

Json::Value NodeToStr(ApiNode* node, bool full) {
  if (!node) return Json::Value();
  Json::Value record(Json::objectValue);
  record["name"] = Text(node->name());
  record["type"] = node->type();
  record["pin_owned"] = node->pinOwned();

  Json::Value params(Json::arrayValue);
  for (uint32_t index = 0; index < node->attrCount(); ++index) params.append(GetAttribute(node, index));

  Json::Value nodes(Json::arrayValue);
  for (uint32_t index = 0; index < node->pinCount(); ++index) {
    ApiNode* input = node->connectedNodeIx(index);
    // A link node stands for the node on its first pin; look through one only.
    if (input && input->type() >= kFirstLinkerNodeType) input = input->connectedNodeIx(0);
    Json::Value entry = input ? NodeToStr(input, full) : Json::Value();
    if (entry.isNull()) {
      entry = Json::Value(Json::objectValue);
      entry["name"] = Text(node->name());
      entry["type"] = Ids::Node::kEmpty;
    }
    entry["info"] = GetPinInfo(node, index, full);
    nodes.append(entry);
  }

  if (params.empty() && nodes.empty()) return Json::Value();
  if (!params.empty()) record["params"] = params;
  if (!nodes.empty()) record["nodes"] = nodes;
  return record;
}

ApiNode* StrToNode(Json::Value const& record, int depth, ApiNode* parent, PinId pin) {
  if (record.isNull()) return nullptr;
  RecordHead head(record);
  if (!head.ok()) {
    LogSkippedRecord(head, parent, pin);
    return nullptr;
  }
  if (head.type == Ids::Node::kEmpty) return nullptr;

  ApiNode* node = nullptr;
  if (depth > 0 && parent && pin != 0 && head.pin_owned) {
    node = parent->createInternal(pin, head.type, true, true);
  } else {
    node = ApiNode::create(head.type, ApiProjectManager::rootNodeGraph(), true);
  }
  if (!node) return nullptr;

  if (!head.name.empty()) node->setName(head.name.c_str());
  ApplyParams(Member(record, "params"), node);

  for (Json::Value const& entry : Member(record, "nodes")) {
    if (entry.isNull()) continue;
    const std::string pin_name = PinEntryName(entry, node);
    if (pin_name.empty()) continue;
    const PinId child_pin = node->pinId(pin_name.c_str());
    // A pin the node does not have: building the child would only leave a
    // stray free node in the scene, linked to nothing.
    if (child_pin == kPinUnknown) continue;
    ApiNode* child = StrToNode(entry, depth + 1, node, child_pin);
    // A pin-owned child is already in its place.
    if (child && !child->pinOwned()) node->connectTo(child_pin, child, true, false);
  }
  return node;
}

int UpdateNode(Json::Value record, ApiNode* node, PinId pin, ApiNode* parent, bool inside_pin_owned) {
  if (record.isNull()) return -1;
  RecordHead head(record);
  if (!head.ok()) {
    LogSkippedRecord(head, parent, pin);
    return -1;
  }
  if (head.type == Ids::Node::kEmpty) return -1;
  if (!node && head.type == kNoType) return 0;  // an empty pin stays empty

  if (node && node->type() == head.type) {
    // In place: name, attributes, then each pin by name.
    if (!head.name.empty()) node->setName(head.name.c_str());
    ApplyParams(Member(record, "params"), node);
    int result = 0;
    bool const owned = node->pinOwned() || inside_pin_owned;
    for (Json::Value const& entry : Member(record, "nodes")) {
      if (entry.isNull()) continue;
      const std::string pin_name = PinEntryName(entry, node);
      if (pin_name.empty()) continue;
      const PinId child_pin = node->pinId(pin_name.c_str());
      if (UpdateNode(entry, node->connectedNode(child_pin), child_pin, node, owned) == 1) result = 1;
    }
    return result;
  }

  // Replacing needs the pin that holds the node: the top node stays.
  if (pin == 0 || !parent) return -1;
  bool const owned = !node || node->pinOwned() || inside_pin_owned;

  if (head.type == kNoType) {
    // The record asks for an empty pin. A free node that the tree merely
    // links to goes; nothing inside a pin-owned node is destroyed.
    if (!owned) node->destroy();
    parent->connectTo(pin, nullptr, true, false);
    return 1;
  }

  ApiNode* created = nullptr;
  if (owned) {
    created = parent->createInternal(pin, head.type, true, true);
  } else {
    // The new node is made before the old one goes, so a type the engine
    // cannot make leaves the pin as it was.
    created = ApiNode::create(head.type, ApiProjectManager::rootNodeGraph(), true);
    if (created) {
      node->destroy();
      parent->connectTo(pin, created, true, false);
    }
  }
  if (!created) return -1;
  TryToCorrectNewNodeScale(created, parent);
  return 1;
}

bool TryToCorrectNewNodeScale(ApiNode* new_node, ApiNode* material) {
  if (!new_node || !material) return false;
  bool const texture_like = new_node->type() == Ids::Node::kTextureLayer;
  if (!(IsImage(new_node) || texture_like) || !IsMaterialType(material->type())) return false;

  ApiNode* reference = ReferenceTexture(material, new_node);
  if (!reference) return false;
  ApiNode* source = reference->connectedNode(Ids::Pin::kTransform);

  ApiNode* image = new_node;
  if (texture_like) {
    image = new_node->connectedNode(Ids::Pin::kTexture);
    if (!image) image = new_node->createInternal(Ids::Pin::kTexture, Ids::Node::kImageTexture, true, true);
    if (!image) return false;
  }
  ApiNode* target = image->connectedNode(Ids::Pin::kTransform);
  if (!source || !target) return false;

  Matrix<float> placement = gIdentityMatrixF;
  source->get(Ids::Attr::kTransform, placement);
  target->set(Ids::Attr::kTransform, placement, true);
  return true;
}

}  // namespace NodeUtils
}  // namespace Vorlux
