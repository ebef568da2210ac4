#pragma once
// The scene text format in memory: what a root graph's export holds, item by
// item, with every attribute value in a flat typed form. Export goes
// graph -> document -> XML text; import goes text -> document -> graph, so a
// text that fails to read changes nothing. The format is described in
// engine/FORMAT.md.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

class ApiItem;
class ApiNode;
class ApiNodeGraph;
class ApiRootNodeGraph;

namespace Scene {

constexpr int kFormatVersion = 1;
constexpr char kRootElement[] = "vorluxScene";

// One attribute: its type and array flag as the engine reports them and the
// values as flat components (Vec3<float> -> 3 floats, a matrix -> 12).
struct Attribute {
  AttributeId id = 0;
  std::string name;
  AttributeType type = 0;
  bool array = false;
  std::vector<int32_t> ints;         // bool (0/1), int, int2..int4
  std::vector<float> floats;         // float, float2..float4, matrix
  std::vector<std::string> strings;  // filename, string
  std::vector<unsigned char> bytes;  // byte

  // Components of one element for the type (0 for unknown types).
  static int Components(AttributeType type);
  // Number of elements held.
  size_t Count() const;
};

struct Item;

// One input pin: empty, linked to a free node (by document id), or holding
// its own pin-owned node.
struct Pin {
  enum Kind { kEmpty, kLink, kInternal };
  uint32_t index = 0;
  PinId id = 0;
  std::string name;
  Kind kind = kEmpty;
  uint32_t link = 0;                     // document id of the linked free node
  std::unique_ptr<Item> internal;        // the pin-owned node
  ApiNode const* link_target = nullptr;  // while capturing only
};

// A node or a graph.
struct Item {
  bool graph = false;
  uint32_t id = 0;   // document id; free nodes only (0 for the rest)
  int32_t type = 0;  // node type or graph type
  std::string name;
  Vec2<float> position{0.0f, 0.0f};
  uint32_t flags = 0;                   // UI operation flags
  Vec2<float> view_center{0.0f, 0.0f};  // graphs only
  std::vector<Attribute> attributes;
  std::vector<Pin> pins;                     // nodes only
  std::vector<std::unique_ptr<Item>> items;  // graphs only: owned items in order
};

struct Document {
  uint32_t version = 0;
  std::vector<std::unique_ptr<Item>> items;  // the root graph's owned items
  // Document id of the free node the engine rendered from when the text was
  // written to a file (0: none), so that a standalone render picks the same
  // one of several render targets.
  uint32_t render_target = 0;
  // Set by Build: the node made for `render_target`, when there is one.
  ApiNode* built_render_target = nullptr;
};

// --- text
std::string Write(Document const& doc);
// False with `error` for text that is not a scene: not XML, another root
// element, a value that does not parse, a link to an id that no free node
// has.
bool Read(char const* text, size_t size, Document& doc, std::string& error);

// --- graph
// Everything the root graph owns, pin-owned nodes included. Links to nodes
// outside the graph cannot be expressed and are written as empty pins.
// With `renderTarget` (a free node of the graph), the document marks it.
void Capture(ApiRootNodeGraph const* root, Document& doc, ApiNode const* renderTarget = nullptr);
// One attribute of an item by index; false for an index past the end or a
// type the format does not know.
bool CaptureAttribute(ApiItem const* item, uint32_t index, Attribute& out);
// Creates the document's items in `target`, adding to what is there, and
// evaluates every created node. Items whose type the engine refuses are
// skipped (pins that linked them stay empty). Array values are moved out of
// `doc`. Returns the number of items created.
size_t Build(Document& doc, ApiNodeGraph* target);

// --- file paths (attributes of the file-name type, and attribute 34)
bool IsFilePathAttribute(Attribute const& a);
// Calls `fn(std::string& path)` for every file path held in the document.
template <typename F>
void ForEachFilePath(Document& doc, F&& fn);

}  // namespace Scene
}  // namespace Vorlux

namespace Vorlux {
namespace Scene {
namespace detail {
template <typename F>
void ForEachFilePathIn(Item& item, F& fn) {
  for (Attribute& a : item.attributes)
    if (IsFilePathAttribute(a))
      for (std::string& s : a.strings) fn(s);
  for (Pin& p : item.pins)
    if (p.internal) ForEachFilePathIn(*p.internal, fn);
  for (std::unique_ptr<Item>& child : item.items) ForEachFilePathIn(*child, fn);
}
}  // namespace detail

template <typename F>
void ForEachFilePath(Document& doc, F&& fn) {
  for (std::unique_ptr<Item>& item : doc.items) detail::ForEachFilePathIn(*item, fn);
}
}  // namespace Scene
}  // namespace Vorlux
