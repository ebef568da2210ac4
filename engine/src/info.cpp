// ApiInfo: names and compatibility from the node-type table.
#include <vorlux/info.h>

#include "node_table.h"

namespace Vorlux {

// A type missing from the table gives the text "UNKNOWN" here, while nodeInfo gives null for the
// same type.
char const* ApiInfo::getNodeTypeName(NodeType type) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  return def ? def->info.mTypeName : "UNKNOWN";
}

char const* ApiInfo::getPinIdName(PinId id) { return detail::PinIdName(id); }

char const* ApiInfo::getPinTypeName(PinType type) {
  switch (type) {
    case PT_BOOL: return "PT_BOOL";
    case PT_FLOAT: return "PT_FLOAT";
    case PT_INT: return "PT_INT";
    case PT_TRANSFORM: return "PT_TRANSFORM";
    case PT_TEXTURE: return "PT_TEXTURE";
    case PT_MATERIAL: return "PT_MATERIAL";
    case PT_GEOMETRY: return "PT_GEOMETRY";
    case PT_CAMERA: return "PT_CAMERA";
    case PT_ENVIRONMENT: return "PT_ENVIRONMENT";
    case PT_IMAGER: return "PT_IMAGER";
    case PT_KERNEL: return "PT_KERNEL";
    case PT_POSTPROCESSING: return "PT_POSTPROCESSING";
    case PT_FILM_SETTINGS: return "PT_FILM_SETTINGS";
    case PT_DISPLACEMENT: return "PT_DISPLACEMENT";
    case PT_RENDERTARGET: return "PT_RENDERTARGET";
    case PT_ENUM: return "PT_ENUM";
    case PT_SUN_DIRECTION: return "PT_SUN_DIRECTION";
    case PT_STRING: return "PT_STRING";
    // A pin type added to the enum reads as "UNKNOWN" until it gets its own case above.
    default: return "UNKNOWN";
  }
}

char const* ApiInfo::getGraphTypeName(NodeGraphType type) {
  switch (type) {
    case GT_STANDARD: return "GT_STANDARD";
    case GT_ROOT: return "GT_ROOT";
    default: return "UNKNOWN";
  }
}

char const* ApiInfo::getAttributeIdName(AttributeId id) { return detail::AttributeIdName(id); }

char const* ApiInfo::getAttributeTypeName(AttributeType type) {
  switch (type) {
    case AT_BOOL: return "AT_BOOL";
    case AT_INT: return "AT_INT";
    case AT_INT2: return "AT_INT2";
    case AT_INT3: return "AT_INT3";
    case AT_INT4: return "AT_INT4";
    case AT_FLOAT: return "AT_FLOAT";
    case AT_FLOAT2: return "AT_FLOAT2";
    case AT_FLOAT3: return "AT_FLOAT3";
    case AT_FLOAT4: return "AT_FLOAT4";
    case AT_FILENAME: return "AT_FILENAME";
    case AT_STRING: return "AT_STRING";
    case AT_BYTE: return "AT_BYTE";
    case AT_MATRIX: return "AT_MATRIX";
    default: return "UNKNOWN";
  }
}

// The node types are handed out as a pointer into the vector's own storage, not as a copy. The
// caller must not free it, and it holds only while that vector lives unchanged.
void ApiInfo::getCompatibleTypes(PinType pinType, NodeGraphType const*& graphTypes, size_t& graphTypeCount,
                                 NodeType const*& nodeTypes, size_t& nodeTypeCount) {
  // Node graphs with matching outputs do not exist in this engine.
  graphTypes = nullptr;
  graphTypeCount = 0;
  std::vector<NodeType> const& types = detail::CompatibleNodeTypes(pinType);
  // data() of an empty vector may or may not be null, so the empty case is set to null explicitly.
  nodeTypes = types.empty() ? nullptr : types.data();
  nodeTypeCount = types.size();
}

void ApiInfo::getNodeTypes(NodeType const*& types, size_t& count) {
  std::vector<NodeType> const& all = detail::AllNodeTypes();
  // Unlike getCompatibleTypes, this has no special case for an empty list, so callers should go by
  // the count and not test the pointer.
  types = all.data();
  count = all.size();
}

ApiNodeInfo const* ApiInfo::nodeInfo(NodeType type) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  return def ? &def->info : nullptr;
}

// Zero means either an unknown type or one without table pins; nodeInfo tells the two apart.
// Dynamic pins belong to single nodes and are not counted.
size_t ApiInfo::pinCount(NodeType type) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  return def ? def->pins.size() : 0;
}

ApiPinInfo const* ApiInfo::pinInfoIx(NodeType type, size_t index) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  // The null test must come first, as the size is read through def. With 3 pins, index 2 gives the
  // last one and index 3 gives null.
  return def && index < def->pins.size() ? &def->pins[index] : nullptr;
}

size_t ApiInfo::attributeCount(NodeType type) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  return def ? def->attrs.size() : 0;
}

// The index follows table order, the same order ItemImpl::attrs keeps, so one index serves both.
// An index past the end gives null.
ApiAttributeInfo const* ApiInfo::attributeInfoIx(NodeType type, size_t index) {
  detail::NodeTypeDef const* def = detail::FindNodeType(type);
  return def && index < def->attrs.size() ? &def->attrs[index] : nullptr;
}

}  // namespace Vorlux
