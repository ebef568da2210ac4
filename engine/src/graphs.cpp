// Node graphs: owned items, searches, copies of item trees, clear,
// layout (recenter, unfold), grouping; root graphs and the project manager.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "engine_state.h"
#include "item_impl.h"

namespace Vorlux {
namespace detail {

using Event = ApiChangeManager::ChangeEvent;

void AddOwned(ItemImpl* graph, ItemImpl* item) {
  item->ownerGraph = graph;
  item->ownerPin = nullptr;
  graph->graphState->owned.push_back(item);
  QueueEvent(Event::ITEM_ADDED, item, graph);
}

void RemoveOwned(ItemImpl* graph, ItemImpl* item) {
  // From the back: clearing a graph removes its newest items first.
  auto& o = graph->graphState->owned;
  auto it = std::find(o.rbegin(), o.rend(), item);
  if (it != o.rend()) o.erase(std::next(it).base());
  if (item->ownerGraph == graph) item->ownerGraph = nullptr;
}

ItemImpl* ProjectRoot() {
  EngineState& e = Engine();
  if (!e.projectRoot) {
    e.projectRoot = NewGraph(ItemKind::RootGraph, GT_ROOT, nullptr);
    e.projectRoot->name = "Project";
    e.projectRoot->graphState->version = 3080100;
  }
  return e.projectRoot;
}

// --- copying

namespace {

// One copy operation: the copies made so far, so that a node reached twice
// is copied once, and the copies of graphs, so that free nodes land in the
// copy of the graph they came from.
struct TreeCopier {
  explicit TreeCopier(ItemImpl* t) : target(t) {}

  ItemImpl* target;               // where free copies go by default
  ItemImpl* shareRoot = nullptr;  // free inputs in this root are linked, not copied
  std::unordered_map<ItemImpl*, ItemImpl*> copies;
  std::unordered_map<ItemImpl*, ItemImpl*> graphCopies;

  ItemImpl* Shell(ItemImpl* src, ItemImpl* graph) {
    ItemImpl* c = NewGraphOrNodeShell(src, graph);
    c->name = src->name;
    c->position = src->position;
    c->uiFlags = src->uiFlags;
    return c;
  }

  static ItemImpl* NewGraphOrNodeShell(ItemImpl* src, ItemImpl* graph) {
    if (src->isGraph()) {
      ItemImpl* g = NewGraph(ItemKind::Graph, src->graphState->graphType, graph);
      g->graphState->viewCenter = src->graphState->viewCenter;
      return g;
    }
    // A bare node: same attributes and the same pin list (dynamic pins
    // included), with no inputs yet.
    ItemImpl* n = NewNodeShell(*src->def, graph);
    n->attrs = src->attrs;
    for (auto const& p : src->pins) {
      if (p->dynamic)
        AddDynamicPin(n, p->info->mType, p->ownedName(), p->ownedLabel());
      else {
        auto pin = std::make_unique<Pin>();
        pin->info = p->info;
        pin->owner = n;
        n->pins.push_back(std::move(pin));
      }
    }
    return n;
  }

  static ItemImpl* NewNodeShell(NodeTypeDef const& def, ItemImpl* graph) {
    ItemImpl* n = NewNode(def, graph, false);
    n->attrs.clear();
    return n;
  }

  ItemImpl* CopyFree(ItemImpl* src) {
    auto it = copies.find(src);
    if (it != copies.end()) return it->second;
    if (shareRoot && src->root() == shareRoot) return src;
    auto g = graphCopies.find(src->ownerGraph);
    ItemImpl* graph = g != graphCopies.end() ? g->second : target;
    ItemImpl* c = Shell(src, graph);
    copies[src] = c;
    if (src->isGraph()) {
      graphCopies[src] = c;
      for (ItemImpl* o : std::vector<ItemImpl*>(src->graphState->owned)) CopyFree(o);
    } else {
      CopyInputs(src, c);
    }
    return c;
  }

  ItemImpl* CopyInternal(ItemImpl* src) {
    ItemImpl* c = Shell(src, nullptr);
    copies[src] = c;
    CopyInputs(src, c);
    return c;
  }

  void CopyInputs(ItemImpl* src, ItemImpl* dst) {
    for (size_t i = 0; i < src->pins.size() && i < dst->pins.size(); ++i) {
      Pin* sp = src->pins[i].get();
      if (!sp->input) continue;
      if (sp->ownsInput)
        SetPinInput(dst->pins[i].get(), CopyInternal(sp->input), true);
      else
        SetPinInput(dst->pins[i].get(), CopyFree(sp->input), false);
    }
  }
};

// Whether `graph` is `item` or lies inside it: a graph copied into itself
// would copy its own copy without end.
bool Contains(ItemImpl const* item, ItemImpl const* graph) {
  for (; graph; graph = graph->ownerGraph)
    if (graph == item) return true;
  return false;
}

}  // namespace

std::vector<ItemImpl*> CopyTrees(std::vector<ItemImpl*> const& items, ItemImpl* target) {
  TreeCopier copier(target);
  std::vector<ItemImpl*> out;
  for (ItemImpl* item : items) {
    if (!item || item->destroyed || Contains(item, target) || item->kind == ItemKind::RootGraph ||
        (item->isNode() && Engine().failingNodeTypes.count(item->type()))) {
      out.push_back(nullptr);
      continue;
    }
    // A pin-owned item is copied as a free one: the tree is what is asked for.
    out.push_back(copier.CopyFree(item));
  }
  return out;
}

ItemImpl* CopyIntoPin(ItemImpl* source, Pin* pin) {
  ItemImpl* owner = pin->owner;
  ItemImpl* graph = owner->ownerGraph ? owner->ownerGraph : owner->root();
  TreeCopier copier(graph ? graph : ProjectRoot());
  copier.shareRoot = owner->root();
  ItemImpl* c = copier.Shell(source, nullptr);
  copier.copies[source] = c;
  copier.CopyInputs(source, c);
  // Shared inputs that use the pin's owner would make the copy its own
  // input: refused, as a link closing a cycle is, and the pin keeps its input.
  if (Reaches(c, owner)) {
    DestroyItem(c);
    return nullptr;
  }
  SetPinInput(pin, c, true);
  return c;
}

}  // namespace detail

using detail::ItemImpl;
using detail::LiveGraph;

ApiNodeGraph* ApiNodeGraph::create(NodeGraphType type, ApiNodeGraph* ownerGraph) {
  ItemImpl* owner = LiveGraph(ownerGraph);
  if (!owner) return nullptr;
  return detail::NewGraph(detail::ItemKind::Graph, type, owner)->graph();
}

NodeGraphType ApiNodeGraph::type() const {
  ItemImpl* d = detail::Impl(this);
  return d && d->isGraph() ? d->graphState->graphType : GT_UNKNOWN;
}

void ApiNodeGraph::getOwnedItems(ApiItemArray& items) const {
  items.clear();
  ItemImpl* d = LiveGraph(this);
  if (!d) return;
  for (ItemImpl* o : d->graphState->owned) items.push_back(o->api);
}

size_t ApiNodeGraph::ownedItemCount() const {
  ItemImpl* d = LiveGraph(this);
  return d ? d->graphState->owned.size() : 0;
}

namespace {

void Collect(ItemImpl const* graph, bool recurse, std::function<void(ItemImpl*)> const& visit) {
  for (ItemImpl* o : graph->graphState->owned) {
    if (o->isNode())
      visit(o);
    else if (recurse)
      Collect(o, true, visit);
  }
}

}  // namespace

void ApiNodeGraph::findNodes(NodeType type, ApiNodeArray& nodes, bool recurse) const {
  nodes.clear();
  ItemImpl* d = LiveGraph(this);
  if (!d) return;
  Collect(d, recurse, [&](ItemImpl* n) {
    if (n->type() == type) nodes.push_back(n->node());
  });
}

void ApiNodeGraph::findAllNodes(ApiNodeArray& nodes, bool recurse) const {
  nodes.clear();
  ItemImpl* d = LiveGraph(this);
  if (!d) return;
  Collect(d, recurse, [&](ItemImpl* n) { nodes.push_back(n->node()); });
}

ApiNode* ApiNodeGraph::findFirstNode(NodeType type, bool recurse) const {
  ApiNodeArray nodes;
  findNodes(type, nodes, recurse);
  return nodes.empty() ? nullptr : nodes[0];
}

ApiItem* ApiNodeGraph::findItemByName(char const* itemName, bool recurse) const {
  ItemImpl* d = LiveGraph(this);
  if (!d || !itemName) return nullptr;
  for (ItemImpl* o : d->graphState->owned) {
    if (o->name == itemName) return o->api;
    if (recurse && o->isGraph())
      if (ApiItem* found = o->graph()->findItemByName(itemName, true)) return found;
  }
  return nullptr;
}

ApiItem* ApiNodeGraph::copyItemTree(ApiItem const* item) {
  ItemImpl* d = LiveGraph(this);
  ItemImpl* src = detail::Live(item);
  if (!d || !src) return nullptr;
  std::vector<ItemImpl*> copies = detail::CopyTrees({src}, d);
  return copies[0] ? copies[0]->api : nullptr;
}

void ApiNodeGraph::copyItemTrees(ApiItem const* const* items, size_t count, ApiItemArray* copiesOut) {
  if (copiesOut) copiesOut->clear();
  ItemImpl* d = LiveGraph(this);
  if (!d || (!items && count)) return;
  std::vector<ItemImpl*> sources;
  for (size_t i = 0; i < count; ++i) sources.push_back(detail::Live(items[i]));
  std::vector<ItemImpl*> copies = detail::CopyTrees(sources, d);
  if (copiesOut)
    for (ItemImpl* c : copies) copiesOut->push_back(c ? c->api : nullptr);
}

void ApiNodeGraph::clear() {
  ItemImpl* d = LiveGraph(this);
  if (!d) return;
  std::vector<ItemImpl*> owned = d->graphState->owned;
  for (auto it = owned.rbegin(); it != owned.rend(); ++it) detail::DestroyItem(*it);
}

void ApiNodeGraph::recenter(Vec2<float> const& center) {
  ItemImpl* d = LiveGraph(this);
  if (d) d->graphState->viewCenter = center;
}

Vec2<float> ApiNodeGraph::viewCenter() const {
  ItemImpl* d = LiveGraph(this);
  return d ? d->graphState->viewCenter : Vec2<float>{0, 0};
}

namespace {

constexpr float kUnfoldColumn = 200;  // horizontal step between siblings
constexpr float kUnfoldRow = 100;     // vertical step from a node to its inputs

// Places the free inputs of `node` (those owned by `graph`) in a row above
// it, each subtree as wide as it needs. Returns the subtree's width.
float Place(ItemImpl* node, ItemImpl* graph, float left, float y, std::unordered_set<ItemImpl*>& placed) {
  std::vector<ItemImpl*> inputs;
  for (auto const& p : node->pins) {
    ItemImpl* in = p->input;
    if (in && !p->ownsInput && in->ownerGraph == graph && placed.insert(in).second) inputs.push_back(in);
  }
  float width = 0;
  for (ItemImpl* in : inputs) width += Place(in, graph, left + width, y - kUnfoldRow, placed);
  width = std::max(width, kUnfoldColumn);
  Vec2<float> p{left + width / 2 - kUnfoldColumn / 2, y};
  if (!(node->position == p)) {
    node->position = p;
    detail::QueueEvent(ApiChangeManager::ChangeEvent::ITEM_MOVED, node);
  }
  return width;
}

}  // namespace

void ApiNodeGraph::unfold(bool recursive) {
  ItemImpl* d = LiveGraph(this);
  if (!d) return;
  // Outputs are the nodes no other node of this graph uses; each tree hangs
  // above its output, trees side by side from the leftmost output on.
  std::unordered_set<ItemImpl*> placed;
  float left = 0;
  float bottom = 0;
  bool first = true;
  for (ItemImpl* o : d->graphState->owned) {
    if (!o->isNode()) continue;
    bool used = false;
    for (detail::Destination const& u : o->destinations) used |= u.node()->ownerGraph == d;
    if (used) continue;
    if (first) {
      left = o->position.x;
      bottom = o->position.y;
      first = false;
    }
    placed.insert(o);
    left += Place(o, d, left, bottom, placed);
  }
  if (recursive)
    for (ItemImpl* o : d->graphState->owned)
      if (o->isGraph()) o->graph()->unfold(true);
}

bool ApiNodeGraph::ungroup(ApiItemArray* ungroupedItems) { return ungroup(false, ungroupedItems); }

bool ApiNodeGraph::ungroup(bool keepGroup, ApiItemArray* ungroupedItems) {
  if (ungroupedItems) ungroupedItems->clear();
  ItemImpl* d = LiveGraph(this);
  if (!d || !d->ownerGraph) return false;
  ItemImpl* parent = d->ownerGraph;
  std::vector<ItemImpl*> owned = d->graphState->owned;
  d->graphState->owned.clear();
  for (ItemImpl* o : owned) {
    o->position = {o->position.x + d->position.x, o->position.y + d->position.y};
    detail::AddOwned(parent, o);
    if (ungroupedItems) ungroupedItems->push_back(o->api);
  }
  if (!keepGroup) detail::DestroyItem(d);
  return true;
}

ApiNodeGraph* ApiNodeGraph::groupItems(ApiItem* const* items, size_t count) {
  ItemImpl* d = LiveGraph(this);
  if (!d || !items) return nullptr;
  std::vector<ItemImpl*> mine;
  for (size_t i = 0; i < count; ++i) {
    ItemImpl* it = detail::Live(items[i]);
    if (it && it->ownerGraph == d && std::find(mine.begin(), mine.end(), it) == mine.end()) mine.push_back(it);
  }
  if (mine.empty()) return nullptr;
  ItemImpl* g = detail::NewGraph(detail::ItemKind::Graph, GT_STANDARD, d);
  for (ItemImpl* it : mine) {
    detail::RemoveOwned(d, it);
    detail::AddOwned(g, it);
  }
  return g->graph();
}

// --- root graphs

ApiRootNodeGraph* ApiRootNodeGraph::create(uint32_t version) {
  if (detail::Engine().failRootGraphCreation) return nullptr;
  ItemImpl* d = detail::NewGraph(detail::ItemKind::RootGraph, GT_ROOT, nullptr);
  d->graphState->version = version;
  return d->rootGraph();
}

uint32_t ApiRootNodeGraph::version() const {
  ItemImpl* d = LiveGraph(this);
  return d ? d->graphState->version : 0;
}

void ApiRootNodeGraph::setVersion(uint32_t v) {
  ItemImpl* d = LiveGraph(this);
  if (d) d->graphState->version = v;
}

// --- project

ApiRootNodeGraph* ApiProjectManager::rootNodeGraph() { return detail::ProjectRoot()->rootGraph(); }

ApiNode* ApiProjectManager::projectSettings() {
  detail::EngineState& e = detail::Engine();
  if (!e.projectSettings) {
    detail::NodeTypeDef const* def = detail::FindNodeType(detail::kNodeTypeProjectSettings);
    e.projectSettings = detail::NewNode(*def, nullptr);
  }
  return e.projectSettings->node();
}

void ApiProjectManager::resetProject() {
  rootNodeGraph()->clear();
  detail::EngineState& e = detail::Engine();
  if (e.projectSettings) {
    for (detail::AttributeValue& a : e.projectSettings->attrs) a.values = detail::DefaultStorageFor(*a.info);
  }
}

}  // namespace Vorlux
