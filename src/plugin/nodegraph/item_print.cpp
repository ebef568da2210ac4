/*
 * Turns engine items, change events and value arrays into single-line text on a stream. An event
 * prints its type and then its items through the ApiItem overload, which tests the kind and hands
 * over to the node or graph overload. Arrays go through one template that picks an Element
 * overload per value and cuts long lists short. Nothing here keeps state, but items are read while
 * printing, so a non-null pointer must still refer to readable memory.
 */
#include "nodegraph/item_print.h"

#include <vorlux/info.h>

#include "nodegraph/node_queries.h"
#include "utils/strings.h"

namespace Vorlux {

namespace {

using Event = ApiChangeManager::ChangeEvent;

// Limits the elements written, not the count, which is still given in full.
constexpr size_t kShownElements = 20;

// Taking void const* selects the stream's own address output. Writing out << node directly inside
// the node overload would call that same overload again without end.
void Pointer(std::ostream& out, void const* pointer) { out << pointer; }

// Nodes and graphs are told apart without toNode/toGraph, which refuse
// destroyed items: the deletion watch prints items that are already gone.
ApiNode const* AsNode(ApiItem const* item) {
  // The null test must come before isNode, and the kind test before the cast, since static_cast
  // checks nothing at run time.
  return item && item->isNode() ? static_cast<ApiNode const*>(item) : nullptr;
}
ApiNodeGraph const* AsGraph(ApiItem const* item) {
  return item && item->isGraph() ? static_cast<ApiNodeGraph const*>(item) : nullptr;
}

// Writes words where a stream would by default give 1 or 0. The Element overloads for built-in
// types must stay above Elements: argument-dependent lookup does not apply to such types, so the
// template finds only those already declared.
void Element(std::ostream& out, bool value) { out << (value ? "true" : "false"); }
void Element(std::ostream& out, int32_t value) { out << value; }
void Element(std::ostream& out, float value) { out << value; }
void Element(std::ostream& out, std::string const& value) { out << value; }
void Element(std::ostream& out, Matrix<float> const& value) { out << value; }
template <typename T>
void Element(std::ostream& out, Vec2<T> const& v) {
  out << '[' << v.x << ',' << v.y << ']';
}
template <typename T>
void Element(std::ostream& out, Vec3<T> const& v) {
  out << '[' << v.x << ',' << v.y << ',' << v.z << ']';
}
template <typename T>
void Element(std::ostream& out, Vec4<T> const& v) {
  out << '[' << v.x << ',' << v.y << ',' << v.z << ',' << v.w << ']';
}

template <typename T>
void Elements(std::ostream& out, ApiArray<T> const& values) {
  for (size_t i = 0; i < values.size() && i < kShownElements; ++i) {
    if (i) out << ',';
    // The cast to T makes the array's element type decide which Element overload runs, whatever
    // type the index operator returns.
    Element(out, static_cast<T>(values[i]));
  }
  // With 25 values, indices 0 to 19 are written and then ",..."; with exactly 20 there is no
  // ellipsis.
  if (values.size() > kShownElements) out << ",...";
}

// Three integers 1, 2, 3 give "[3] [1,2,3]", and an empty array gives "[0] []".
template <typename T>
std::ostream& Array(std::ostream& out, ApiArray<T> const& values) {
  out << '[' << values.size() << "] [";
  Elements(out, values);
  return out << ']';
}

// " <pin index> <pin id name> <pin type name>" of the node's pin at index.
void PinAt(std::ostream& out, ApiNode const* node, uint32_t index) {
  // Needs a non-null node and an index that belongs to that node; the callers get the node from
  // AsNode and test it first.
  out << index << ' ' << ApiInfo::getPinIdName(node->pinIdIx(index)) << ' '
      << ApiInfo::getPinTypeName(node->pinTypeIx(index));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, ApiNode const* node) {
  Pointer(out, node);
  // Returns before the first dereference, so a null node still yields a complete piece of text.
  if (!node) return out << " [null ApiNode*]";
  return out << ' ' << ApiInfo::getNodeTypeName(node->type()) << ' ' << Strings::Uquote(node->name()) << " in "
             << NodeUtils::VisibleInputs(node) << '/' << node->pinCount() << " out " << NodeUtils::CountOutputs(node);
}

std::ostream& operator<<(std::ostream& out, ApiNodeGraph const* graph) {
  Pointer(out, graph);
  if (!graph) return out << " [null ApiNodeGraph*]";
  return out << ' ' << ApiInfo::getGraphTypeName(graph->type()) << ' ' << Strings::Uquote(graph->name());
}

std::ostream& operator<<(std::ostream& out, ApiItem const* item) {
  // The returned pointer has the derived type, so this picks the node overload rather than calling
  // this one again.
  if (ApiNode const* node = AsNode(item)) return out << node;
  if (ApiNodeGraph const* graph = AsGraph(item)) return out << graph;
  Pointer(out, item);
  // Reached by null as well as by items of neither kind, because AsNode and AsGraph both return
  // null for a null item.
  return out << (item ? " [unknown ApiItem*]" : " [null ApiItem*]");
}

std::ostream& operator<<(std::ostream& out, Event::Type type) {
  switch (type) {
    case Event::ITEM_ADDED: return out << "ITEM_ADDED";
    case Event::ITEM_DELETE: return out << "ITEM_DELETE";
    case Event::CONNECTION_CHANGED: return out << "CONNECTION_CHANGED";
    case Event::DESTINATION_ADDED: return out << "DESTINATION_ADDED";
    case Event::PINS_CHANGED: return out << "PINS_CHANGED";
    case Event::ITEM_VALUE_CHANGED: return out << "ITEM_VALUE_CHANGED";
    case Event::ITEM_NAME_CHANGED: return out << "ITEM_NAME_CHANGED";
    case Event::ITEM_MOVED: return out << "ITEM_MOVED";
    case Event::LINKER_ORDER_CHANGED: return out << "LINKER_ORDER_CHANGED";
    case Event::ITEM_UI_OPERATION_FLAG_CHANGED: return out << "ITEM_UI_OPERATION_FLAG_CHANGED";
  }
  // Values outside the listed names end up here. The cast to a number is essential: streaming the
  // enum itself would re-enter this operator forever.
  return out << static_cast<uint32_t>(type);
}

std::ostream& operator<<(std::ostream& out, Event const& event) {
  out << event.mType << ": " << static_cast<ApiItem const*>(event.mChangedItem);
  switch (event.mType) {
    case Event::ITEM_ADDED:
    case Event::ITEM_DELETE: {
      // An item owned by a graph ends as "(owner <graph>)"; only an owner that is a node adds ",
      // pin" and the pin's index and names before the closing bracket.
      out << " (owner " << static_cast<ApiItem const*>(event.mOwner);
      // The pin index is the owner's: its pin is named, not one of the item's.
      if (ApiNode const* owner = AsNode(event.mOwner)) {
        out << ", pin ";
        PinAt(out, owner, event.mOwnerPinIx);
      }
      return out << ')';
    }
    case Event::CONNECTION_CHANGED:
      // The pin belongs to the changed item here, not to an owner. If that item is not a node, the
      // line stops after the type and item.
      if (ApiNode const* node = AsNode(event.mChangedItem)) {
        out << "(pin ";
        PinAt(out, node, event.mConnectionPinIx);
        out << ')';
      }
      return out;
    case Event::LINKER_ORDER_CHANGED: return out << " (owner " << static_cast<ApiItem const*>(event.mOwner) << ')';
    // The remaining types carry no extra detail, so their line is just the type and the item.
    default: return out;
  }
}

std::ostream& operator<<(std::ostream& out, Vec4<int32_t> const& value) {
  Element(out, value);
  return out;
}

std::ostream& operator<<(std::ostream& out, Vec4<float> const& value) {
  Element(out, value);
  return out;
}

// Reads three rows of four values; the last row is fixed text. Each row brings its own trailing
// comma, so the closing text starts directly with a bracket. An identity matrix gives
// "[[1,0,0,0],[0,1,0,0],[0,0,1,0],[0,0,0,1]]".
std::ostream& operator<<(std::ostream& out, Matrix<float> const& value) {
  out << '[';
  for (int row = 0; row < 3; ++row)
    out << Vec4<float>{value[row][0], value[row][1], value[row][2], value[row][3]} << ',';
  return out << "[0,0,0,1]]";
}

std::ostream& operator<<(std::ostream& out, ApiArray<bool> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<int32_t> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<float> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec2<int32_t>> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec3<int32_t>> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec4<int32_t>> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec2<float>> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec3<float>> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Vec4<float>> const& values) { return Array(out, values); }
// Strings are written without quotes or escaping, so a comma inside an element looks the same as a
// separator.
std::ostream& operator<<(std::ostream& out, ApiArray<std::string> const& values) { return Array(out, values); }
std::ostream& operator<<(std::ostream& out, ApiArray<Matrix<float>> const& values) { return Array(out, values); }

// Has its own loop because the count carries no brackets: bytes 1, 2, 3 give "3 [1,2,3]".
std::ostream& operator<<(std::ostream& out, ApiArray<unsigned char> const& values) {
  out << values.size() << " [";
  // Without the conversion to unsigned the stream would write characters, so a byte of 65 would
  // appear as "A" instead of 65.
  for (size_t i = 0; i < values.size() && i < kShownElements; ++i) out << (i ? "," : "") << unsigned(values[i]);
  if (values.size() > kShownElements) out << ",...";
  return out << ']';
}

}  // namespace Vorlux
