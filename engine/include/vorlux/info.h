// Names and descriptions from the engine's node-type table: what a type,
// pin id or attribute id is called, and what can be linked to a pin type.
// Unknown numbers give "UNKNOWN" (never null).
#pragma once

#include <cstddef>

#include <vorlux/item.h>
#include <vorlux/values.h>

namespace Vorlux {

class ApiInfo {
 public:
  static char const* getNodeTypeName(NodeType type);
  static char const* getPinIdName(PinId id);
  static char const* getPinTypeName(PinType type);
  static char const* getGraphTypeName(NodeGraphType type);
  static char const* getAttributeIdName(AttributeId id);
  static char const* getAttributeTypeName(AttributeType type);

  // What may be linked to a pin of `pinType`: graph types and node types,
  // in the engine's order. The lists belong to the engine.
  static void getCompatibleTypes(PinType pinType, NodeGraphType const*& graphTypes, size_t& graphTypeCount,
                                 NodeType const*& nodeTypes, size_t& nodeTypeCount);

  // Every node type of the table, ascending.
  static void getNodeTypes(NodeType const*& types, size_t& count);
  // Node type information, null for an unknown type.
  static ApiNodeInfo const* nodeInfo(NodeType type);
  // The static pins and attributes of a node type (dynamic pins are not
  // listed). Null / 0 for unknown types.
  static size_t pinCount(NodeType type);
  static ApiPinInfo const* pinInfoIx(NodeType type, size_t index);
  static size_t attributeCount(NodeType type);
  static ApiAttributeInfo const* attributeInfoIx(NodeType type, size_t index);
  static bool isLinkerType(NodeType type) { return type >= kFirstLinkerNodeType; }
};

}  // namespace Vorlux
