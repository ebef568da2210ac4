#pragma once
// Indented multi-line dumps of engine graphs and node trees for inspection
// while developing (four blanks per level). Nothing in the running plug-in
// depends on their text.
#include <cstddef>
#include <string>

#include <vorlux/graph.h>
#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// One item at `level`: "<label> <- " when there is a label, then "nullptr",
// or the item's name, ": " and its graph or node dump.
std::string FormatItem(ApiItem const* item, size_t level, std::string const& label, std::string const& value);
// The graph type, then its owned items in CompareItems order, except nodes
// some node uses (they appear in their user's tree).
std::string FormatGraph(ApiNodeGraph const* graph, size_t level);
// The node type (" = value" when given), its attributes that differ from
// their defaults, then each linked pin's node with the pin's value.
std::string FormatNode(ApiNode const* node, size_t level, std::string const& value);
// The node's one-line form, then the nodes that use it, down to `deepest`.
std::string FormatOutputNodes(ApiNode const* node, size_t deepest, size_t level, std::string const& prefix);

}  // namespace NodeUtils
}  // namespace Vorlux
