// The engine's node-type table: every node type with its static pins and
// attributes, and how its dynamic pins arise. One row per pin or attribute;
// adding a node type is adding rows (node_table.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <vorlux/item.h>
#include <vorlux/values.h>

namespace Vorlux {
namespace detail {

// How a node type's pin list changes after evaluation.
enum class DynamicPins {
  None,
  // One geometry input per count in attribute 113 ("input1" ...).
  InputCountAttribute,
  // After the static pins, one material input per slot name of the mesh on
  // the geometry pin (attribute 63 of the geometry reached there).
  MaterialSlots,
};

// What the node does when its attributes are committed.
enum class Behaviour {
  None,
  Mesh,          // attribute 34 names a geometry file: load it
  Transform,     // 139 scale / 172 translation <-> 171 matrix
  SunDirection,  // computes a direction from its time and place pins
};

struct NodeTypeDef {
  ApiNodeInfo info;
  std::vector<ApiPinInfo> pins;
  std::vector<ApiAttributeInfo> attrs;
  // The ids of `attrs`, in order: a node's attribute is found in this one
  // small array shared by every node of the type, instead of by reading
  // each of the node's own attributes.
  std::vector<AttributeId> attrIds;
  DynamicPins dynamicPins = DynamicPins::None;
  Behaviour behaviour = Behaviour::None;
  // Pin types besides info.mOutType this node can feed (a float value also
  // feeds texture pins, a link node whatever it stands for).
  std::vector<PinType> alsoFeeds;
};

// The definition of a node type, or null for unknown types and type 0.
NodeTypeDef const* FindNodeType(NodeType type);
std::vector<NodeType> const& AllNodeTypes();

// Table names of ids ("P_APERTURE", "A_VALUE"); "UNKNOWN" when none.
char const* PinIdName(PinId id);
char const* AttributeIdName(AttributeId id);

// Node types compatible with a pin type, in table order.
std::vector<NodeType> const& CompatibleNodeTypes(PinType pinType);

// The node type that holds a value written to a pin of `pinType` with a
// value of `components` components (0 for a matrix, -1 for text); 0 when
// the pin takes no value.
NodeType ValueNodeTypeFor(PinType pinType, int components);
// The attribute of a value node that holds its value.
constexpr AttributeId kValueAttribute = 185;
bool IsValueNodeType(NodeType type);

// Ids the node behaviour code refers to.
constexpr AttributeId kAttrFilePath = 34;
constexpr AttributeId kAttrReload = 124;
constexpr AttributeId kAttrInputCount = 113;
constexpr AttributeId kAttrSlotNames = 63;
constexpr AttributeId kAttrScale = 139;
constexpr AttributeId kAttrMatrix = 171;
constexpr AttributeId kAttrTranslation = 172;
constexpr PinId kPinGeometry = 59;
constexpr PinId kPinRenderGeometry = 111;
constexpr NodeType kNodeTypeRenderTarget = 56;
constexpr NodeType kNodeTypeMesh = 1;
constexpr NodeType kNodeTypeProjectSettings = 99;

}  // namespace detail
}  // namespace Vorlux
