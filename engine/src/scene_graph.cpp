// Scene document <-> live items, through the public item API only, so the
// format sees exactly what any caller sees.
#include <cstring>
#include <unordered_map>
#include <utility>

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include "scene_document.h"

namespace Vorlux {
namespace Scene {
namespace {

// ---------------------------------------------------------------- capture

template <typename T, typename Flat>
void Flatten(ApiArray<T> const& values, std::vector<Flat>& out, int components) {
  // Each element must be exactly `components` tightly packed Flat values, since the copy is sized
  // from the output. Two Vec3<float> with components 3 give 6 floats, 24 bytes. A count larger
  // than the element really holds would read past the source.
  out.resize(values.size() * static_cast<size_t>(components));
  if (!values.empty()) std::memcpy(out.data(), values.data(), out.size() * sizeof(Flat));
}

void CaptureAttributes(ApiItem const* item, std::vector<Attribute>& out) {
  uint32_t count = item->attrCount();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Attribute a;
    // Attributes of an unknown type are dropped here, so a position in `out` need not match the
    // engine's attribute index. The import therefore matches by id or name.
    if (CaptureAttribute(item, i, a)) out.push_back(std::move(a));
  }
}

// Walks the live graph once and fills the item tree. Ids and pending links are shared across all
// nesting levels, so a link may cross from one graph into another; ResolveLinks must run after the
// whole walk.
struct Capturer {
  // Holds free nodes only. Pin-owned nodes are never entered, so a link can't resolve to one.
  std::unordered_map<ApiNode const*, uint32_t> ids;
  // Raw pointers into the Item::pins vectors. They stay valid because each vector is sized once
  // before any address is taken and the items sit behind unique_ptr.
  std::vector<Pin*> links;
  // Starts at 1 because 0 means no id, both in Item::id and in Document::render_target.
  uint32_t next_id = 1;

  void CaptureNode(ApiNode const* node, Item& out, bool free) {
    out.graph = false;
    if (free) {
      out.id = next_id++;
      ids[node] = out.id;
    }
    out.type = node->type();
    out.name = node->name();
    out.position = node->position();
    out.flags = node->uiOperationFlags();
    CaptureAttributes(node, out.attributes);
    uint32_t pins = node->pinCount();
    // Sized in one go; growing it pin by pin would move the pins and leave the pointers in `links`
    // dangling.
    out.pins.resize(pins);
    for (uint32_t i = 0; i < pins; ++i) {
      Pin& pin = out.pins[i];
      pin.index = i;
      pin.id = node->pinIdIx(i);
      char const* name = node->pinNameIx(i);
      pin.name = name ? name : "";
      ApiNode const* input = node->connectedNodeIx(i);
      // The pin keeps its default kind, kEmpty, but is still recorded, so that an import can clear
      // an input the new node comes with.
      if (!input) continue;
      if (node->isLinkedIx(i)) {
        pin.kind = Pin::kLink;
        pin.link_target = input;
        // The target may not have been visited yet, so its id can't be looked up here;
        // ResolveLinks does that later.
        links.push_back(&pin);
      } else {
        pin.kind = Pin::kInternal;
        pin.internal = std::make_unique<Item>();
        // A pin-owned node is written inside its pin and gets no document id. Its own pins are
        // captured the same way, to any depth.
        CaptureNode(input, *pin.internal, false);
      }
    }
  }

  void CaptureGraph(ApiNodeGraph const* graph, Item& out) {
    out.graph = true;
    out.type = graph->type();
    out.name = graph->name();
    out.position = graph->position();
    out.flags = graph->uiOperationFlags();
    out.view_center = graph->viewCenter();
    CaptureAttributes(graph, out.attributes);
    CaptureOwned(graph, out.items);
  }

  void CaptureOwned(ApiNodeGraph const* graph, std::vector<std::unique_ptr<Item>>& out) {
    ApiItemArray owned;
    graph->getOwnedItems(owned);
    out.reserve(owned.size());
    // An item that is neither a node nor a graph is left out of the document.
    for (ApiItem* item : owned) {
      if (ApiNode const* node = item->toNode()) {
        out.push_back(std::make_unique<Item>());
        CaptureNode(node, *out.back(), true);
      } else if (ApiNodeGraph const* child = item->toGraph()) {
        out.push_back(std::make_unique<Item>());
        CaptureGraph(child, *out.back());
      }
    }
  }

  // Links become document ids; a link to a node outside the graph has none
  // and is written as an empty pin.
  void ResolveLinks() {
    for (Pin* pin : links) {
      auto found = ids.find(pin->link_target);
      if (found != ids.end()) {
        pin->link = found->second;
      } else {
        pin->kind = Pin::kEmpty;
      }
      // Cleared so that the finished document holds no pointers to live nodes.
      pin->link_target = nullptr;
    }
  }
};

// ---------------------------------------------------------------- build

template <typename T>
std::vector<T> Unflatten(std::vector<int32_t> const& flat) {
  // Integer division drops trailing values that don't fill an element: 7 ints read as Vec3 give 28
  // / 12 = 2 elements, and the seventh is ignored.
  std::vector<T> out(flat.size() * sizeof(int32_t) / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), flat.data(), out.size() * sizeof(T));
  return out;
}
template <typename T>
std::vector<T> UnflattenF(std::vector<float> const& flat) {
  std::vector<T> out(flat.size() * sizeof(float) / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), flat.data(), out.size() * sizeof(T));
  return out;
}

// The types stored flat as they are get moved out of the attribute and the others are converted
// into a new vector, so a document should be built only once.
bool SetArrayValue(ApiItem* item, Attribute& a) {
  switch (a.type) {
    case AT_BOOL: return item->setArray(a.id, std::vector<bool>(a.ints.begin(), a.ints.end()), false);
    case AT_INT: return item->setArray(a.id, std::move(a.ints), false);
    case AT_INT2: return item->setArray(a.id, Unflatten<Vec2<int32_t>>(a.ints), false);
    case AT_INT3: return item->setArray(a.id, Unflatten<Vec3<int32_t>>(a.ints), false);
    case AT_INT4: return item->setArray(a.id, Unflatten<Vec4<int32_t>>(a.ints), false);
    case AT_FLOAT: return item->setArray(a.id, std::move(a.floats), false);
    case AT_FLOAT2: return item->setArray(a.id, UnflattenF<Vec2<float>>(a.floats), false);
    case AT_FLOAT3: return item->setArray(a.id, UnflattenF<Vec3<float>>(a.floats), false);
    case AT_FLOAT4: return item->setArray(a.id, UnflattenF<Vec4<float>>(a.floats), false);
    case AT_MATRIX: return item->setArray(a.id, UnflattenF<Matrix<float>>(a.floats), false);
    case AT_FILENAME:
    case AT_STRING: return item->setArray(a.id, std::move(a.strings), false);
    case AT_BYTE: return item->setArray(a.id, std::move(a.bytes), false);
    default: return false;
  }
}

bool SetSingleValue(ApiItem* item, Attribute const& a) {
  // The cases below read the first element without checking, so an attribute that holds none must
  // stop here; the item then keeps the value it has.
  if (a.Count() == 0) return false;
  auto const& i = a.ints;
  auto const& f = a.floats;
  switch (a.type) {
    case AT_BOOL: return item->set(a.id, i[0] != 0, false);
    case AT_INT: return item->set(a.id, i[0], false);
    case AT_INT2: return item->set(a.id, Vec2<int32_t>{i[0], i[1]}, false);
    case AT_INT3: return item->set(a.id, Vec3<int32_t>{i[0], i[1], i[2]}, false);
    case AT_INT4: return item->set(a.id, Vec4<int32_t>{i[0], i[1], i[2], i[3]}, false);
    case AT_FLOAT: return item->set(a.id, f[0], false);
    case AT_FLOAT2: return item->set(a.id, Vec2<float>{f[0], f[1]}, false);
    case AT_FLOAT3: return item->set(a.id, Vec3<float>{f[0], f[1], f[2]}, false);
    case AT_FLOAT4: return item->set(a.id, Vec4<float>{f[0], f[1], f[2], f[3]}, false);
    case AT_MATRIX: {
      Matrix<float> m;
      // Copies sizeof m bytes, so `f` has to hold a full matrix of 12 floats.
      std::memcpy(&m, f.data(), sizeof m);
      return item->set(a.id, m, false);
    }
    case AT_FILENAME:
    case AT_STRING: return item->set(a.id, a.strings[0], false);
    case AT_BYTE: return item->setArray(a.id, a.bytes.data(), 1, false);
    default: return false;
  }
}

// Attributes are found by id, else by name; one whose type differs from
// the engine's (a text from another engine version) is skipped.
void ApplyAttributes(ApiItem* item, std::vector<Attribute>& attributes) {
  for (Attribute& a : attributes) {
    uint32_t ix = item->attrIx(a.id);
    if (ix == kInvalidIndex && !a.name.empty()) {
      AttributeId by_name = item->attrId(a.name.c_str());
      if (by_name != kAttrUnknown) {
        ix = item->attrIx(by_name);
        // The setters address the attribute by a.id, so an id found by name has to replace the one
        // from the text.
        a.id = by_name;
      }
    }
    if (ix == kInvalidIndex) continue;
    ApiAttributeInfo const* info = item->attrInfoIx(ix);
    // The type must match because the setters choose which value vector to read from a.type.
    if (!info || info->mType != a.type) continue;
    // The engine's array flag decides, not a.array from the text. Ints 4, 5, 6 meant for a single
    // int attribute set it to 4.
    if (info->mIsArray)
      SetArrayValue(item, a);
    else
      SetSingleValue(item, a);
  }
}

// Turns document items into live ones in phases: CreateOwned makes graphs and free nodes,
// ApplyPins then connects them, and Build finally evaluates what `created` lists.
struct Builder {
  std::unordered_map<uint32_t, ApiNode*> nodes;  // document id -> created node
  // Points into the document, so its items must stay in place until the pins have been applied.
  std::vector<std::pair<Item*, ApiNode*>> free_nodes;
  std::vector<ApiNode*> created;  // every node, creation order
  size_t item_count = 0;

  void SetCommon(ApiItem* made, Item const& item) {
    made->setName(item.name.c_str());
    made->setPosition(item.position);
    made->setUIOperationFlags(item.flags);
  }

  // Phase 1: graphs and free nodes with their attributes, so that every
  // link target exists before any pin is filled.
  void CreateOwned(std::vector<std::unique_ptr<Item>>& items, ApiNodeGraph* graph) {
    for (std::unique_ptr<Item>& item : items) {
      if (item->graph) {
        ApiNodeGraph* child = ApiNodeGraph::create(item->type, graph);
        // A refused graph takes its whole content with it, as the recursion below is skipped.
        // Links to nodes inside it find no entry in `nodes`.
        if (!child) continue;
        ++item_count;
        SetCommon(child, *item);
        child->recenter(item->view_center);
        ApplyAttributes(child, item->attributes);
        CreateOwned(item->items, child);
      } else {
        ApiNode* node = ApiNode::create(item->type, graph, false);
        if (!node) continue;
        ++item_count;
        SetCommon(node, *item);
        ApplyAttributes(node, item->attributes);
        nodes[item->id] = node;
        free_nodes.emplace_back(item.get(), node);
        created.push_back(node);
      }
    }
  }

  // A pin is found by name, else by id. Dynamic pins (slot inputs, group
  // inputs) only exist once the node has evaluated what drives them.
  static uint32_t FindPin(ApiNode* node, Pin const& pin) {
    uint32_t ix = kInvalidIndex;
    if (!pin.name.empty()) ix = node->pinIx(pin.name.c_str());
    if (ix == kInvalidIndex && pin.id != kPinUnknown) ix = node->pinIx(pin.id);
    return ix;
  }

  // Phase 2: pins in document order; internal nodes are made and filled as
  // they come.
  void ApplyPins(Item& item, ApiNode* node) {
    // At most one evaluation per node for finding pins, and only if a lookup fails. Pins earlier
    // in the document are already connected by then, so the evaluation sees their values.
    bool evaluated = false;
    for (Pin& pin : item.pins) {
      uint32_t ix = FindPin(node, pin);
      if (ix == kInvalidIndex && !evaluated) {
        node->evaluate();
        evaluated = true;
        ix = FindPin(node, pin);
      }
      if (ix == kInvalidIndex) continue;
      switch (pin.kind) {
        case Pin::kEmpty:
          // A new node may come with an input of its own; an empty pin in the text has to remove
          // it.
          if (node->connectedNodeIx(ix)) node->connectToIx(ix, nullptr, false, false);
          break;
        case Pin::kLink: {
          auto found = nodes.find(pin.link);
          // If the linked node was not created, connecting null clears the pin instead of leaving
          // a default input there.
          node->connectToIx(ix, found == nodes.end() ? nullptr : found->second, false, false);
          break;
        }
        case Pin::kInternal: {
          // A fresh node's own input of the same type (a value pin's value
          // node) is filled in place: every attribute and pin of it comes
          // from the text, so the result is the same as a new one.
          ApiNode* inner = node->connectedNodeIx(ix);
          // A new inner node is needed when the pin is empty, when its input is a link to a node
          // owned elsewhere, or when the type differs.
          if (!inner || node->isLinkedIx(ix) || inner->type() != pin.internal->type)
            inner = node->createInternalIx(ix, pin.internal->type, false, false);
          if (!inner) {
            // The engine refused the type, so an input the pin still has is removed rather than
            // passed off as the one in the text.
            if (node->connectedNodeIx(ix)) node->connectToIx(ix, nullptr, false, false);
            break;
          }
          ++item_count;
          // Added before its own inputs are made. Free nodes A and B, with X inside a pin of A,
          // give the order A, B, X, which Build evaluates as X, B, A.
          created.push_back(inner);
          SetCommon(inner, *pin.internal);
          ApplyAttributes(inner, pin.internal->attributes);
          ApplyPins(*pin.internal, inner);
          break;
        }
      }
    }
  }
};

}  // namespace

bool CaptureAttribute(ApiItem const* item, uint32_t index, Attribute& a) {
  // A null item or an index past the end leaves `a` untouched, while an unknown type returns false
  // with id, name and type already filled in.
  ApiAttributeInfo const* info = item ? item->attrInfoIx(index) : nullptr;
  if (!info) return false;
  a = Attribute{};
  a.id = info->mId;
  a.name = info->mName ? info->mName : "";
  a.type = info->mType;
  a.array = info->mIsArray;
  int n = Attribute::Components(a.type);
  switch (a.type) {
    case AT_BOOL: {
      // A bool is not the size of an int32_t, so the values are converted one by one to 0 or 1
      // instead of going through Flatten.
      ApiArray<bool> v = item->getBoolArray(a.id);
      a.ints.assign(v.begin(), v.end());
      return true;
    }
    // Single values are read through the array getters too; only a.array records the difference.
    case AT_INT: Flatten(item->getIntArray(a.id), a.ints, n); return true;
    case AT_INT2: Flatten(item->getInt2Array(a.id), a.ints, n); return true;
    case AT_INT3: Flatten(item->getInt3Array(a.id), a.ints, n); return true;
    case AT_INT4: Flatten(item->getInt4Array(a.id), a.ints, n); return true;
    case AT_FLOAT: Flatten(item->getFloatArray(a.id), a.floats, n); return true;
    case AT_FLOAT2: Flatten(item->getFloat2Array(a.id), a.floats, n); return true;
    case AT_FLOAT3: Flatten(item->getFloat3Array(a.id), a.floats, n); return true;
    case AT_FLOAT4: Flatten(item->getFloat4Array(a.id), a.floats, n); return true;
    case AT_MATRIX: Flatten(item->getMatrixArray(a.id), a.floats, n); return true;
    case AT_FILENAME:
    case AT_STRING: {
      ApiArray<std::string> v = item->getStringArray(a.id);
      a.strings = std::move(v.values());
      return true;
    }
    case AT_BYTE: {
      ApiArray<unsigned char> v = item->getByteArray(a.id);
      a.bytes = std::move(v.values());
      return true;
    }
    default: return false;  // a type the format does not know
  }
}

void Capture(ApiRootNodeGraph const* root, Document& doc, ApiNode const* renderTarget) {
  // Reset first, so a null root leaves an empty document rather than the previous content.
  doc = Document{};
  if (!root) return;
  doc.version = root->version();
  Capturer capturer;
  capturer.CaptureOwned(root, doc.items);
  capturer.ResolveLinks();
  // A render target that was not captured as a free node of this graph has no id, and
  // render_target stays 0.
  auto marked = renderTarget ? capturer.ids.find(renderTarget) : capturer.ids.end();
  if (marked != capturer.ids.end()) doc.render_target = marked->second;
}

size_t Build(Document& doc, ApiNodeGraph* target) {
  // Returns before built_render_target is written, so that field keeps its earlier value.
  if (!target) return 0;
  Builder builder;
  builder.CreateOwned(doc.items, target);
  for (auto& [item, node] : builder.free_nodes) builder.ApplyPins(*item, node);
  // Phase 3: commit. Inputs were made after their users, so evaluating in
  // reverse creation order commits inputs first.
  for (auto it = builder.created.rbegin(); it != builder.created.rend(); ++it) (*it)->evaluate();
  // Null results when the text marks no render target or when the marked node could not be
  // created.
  auto marked = doc.render_target ? builder.nodes.find(doc.render_target) : builder.nodes.end();
  doc.built_render_target = marked != builder.nodes.end() ? marked->second : nullptr;
  return builder.item_count;
}

}  // namespace Scene
}  // namespace Vorlux
