// Item lifetime and identity: making nodes and graphs, destroying them
// (unlinking everywhere, taking internal nodes and owned items along), and
// the common item operations (name, position, flags, selection, kind).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "block_pool.h"
#include "engine_state.h"
#include "item_impl.h"
#include "scene_io.h"
#include "storage.h"
#include "window_reset.h"

namespace Vorlux {

// The handles: concrete classes the engine allocates. A destroyed item's
// handle and state stay, stripped, as a tombstone until the tombstones past
// the limit are freed: a pointer kept a little too long (until the next
// update, or across a thousand later destructions) still reads as destroyed,
// and memory does not grow with every item ever made.
namespace detail {
// Each handle holds its item's state: one allocation per item, freed with
// the tombstone.
namespace {

// Node handles come from a pool of blocks that start on a cache line
// (block_pool.h), so that the handle's pointer and the state an attribute
// write reads share one line (item_impl.h), and that a node costs no
// allocator header.
constexpr size_t kLine = 64;

struct alignas(kLine) NodeHandle final : ApiNode {
  ItemImpl impl;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);
};
// (The handle is its state pointer, then the state.)
static_assert(sizeof(ApiNode) + offsetof(ItemImpl, attrs) + 2 * sizeof(void*) <= kLine,
              "an attribute write starts from the handle's first line");

#if VORLUX_BLOCK_POOLS
BlockPool<sizeof(NodeHandle), kLine, 256>& NodeBlocks() {
  static auto* pool = new BlockPool<sizeof(NodeHandle), kLine, 256>();  // never destroyed, like the items
  return *pool;
}
#endif

void* NodeHandle::operator new(size_t size) {
#if VORLUX_BLOCK_POOLS
  if (size == sizeof(NodeHandle)) return NodeBlocks().take();
#endif
  return ::operator new(size, std::align_val_t(kLine));
}

void NodeHandle::operator delete(void* block, [[maybe_unused]] size_t size) {
  if (!block) return;
#if VORLUX_BLOCK_POOLS
  if (size == sizeof(NodeHandle)) {
    NodeBlocks().give(block);
    return;
  }
#endif
  ::operator delete(block, std::align_val_t(kLine));
}

struct GraphHandle final : ApiNodeGraph {
  ItemImpl impl;
  GraphState state;
};
struct RootGraphHandle final : ApiRootNodeGraph {
  ItemImpl impl;
  GraphState state;
};
}  // namespace

EngineState& Engine() {
  static EngineState* state = new EngineState();  // never destroyed: items outlive static teardown
  return *state;
}

void LogCall(char const* call) {
  std::deque<std::string>& log = Engine().callLog;
  if (log.size() >= kCallLogLimit) log.pop_front();
  log.emplace_back(call);
}

LiveItems const& AllItems() { return Engine().liveItems; }

ItemImpl* ItemBySerial(uint64_t serial) { return Engine().bySerial.find(serial); }

// --- attribute lists

AttrList& AttrList::operator=(AttrList const& other) {
  if (this == &other) return *this;
  clear();
  reserve(other.size_);
  for (AttributeValue const& a : other) push_back(a);
  return *this;
}

void AttrList::reserve(size_t count) {
  if (count <= capacity_) return;
  auto* fresh = static_cast<AttributeValue*>(::operator new(count * sizeof(AttributeValue)));
  for (size_t i = 0; i < size_; ++i) {
    new (fresh + i) AttributeValue(std::move(data_[i]));
    data_[i].~AttributeValue();
  }
  if (!isInline()) ::operator delete(data_);
  data_ = fresh;
  capacity_ = uint32_t(count);
}

void AttrList::push_back(AttributeValue value) {
  if (size_ == capacity_) reserve(size_t(capacity_) * 2);
  new (data_ + size_) AttributeValue(std::move(value));
  ++size_;
}

void AttrList::clear() {
  for (size_t i = 0; i < size_; ++i) data_[i].~AttributeValue();
  size_ = 0;
}

void AttrList::release() {
  clear();
  if (!isInline()) ::operator delete(data_);
  data_ = inlineData();
  capacity_ = kInline;
}

// --- ItemImpl lookups

AttributeValue* ItemImpl::findAttr(AttributeId id) {
  int ix = attrIndex(id);
  return ix < 0 ? nullptr : &attrs[size_t(ix)];
}

AttributeValue const* ItemImpl::findAttr(AttributeId id) const {
  int ix = attrIndex(id);
  return ix < 0 ? nullptr : &attrs[size_t(ix)];
}

int ItemImpl::attrIndex(AttributeId id) const {
  if (id == kAttrUnknown) return -1;
  // A node's attributes are its type's, in table order (made so, or copied
  // from a node of its type): the type's ids say where to look, without
  // reading the node's own. Anything else is searched.
  if (def) {
    std::vector<AttributeId> const& ids = def->attrIds;
    auto found = std::find(ids.begin(), ids.end(), id);
    const size_t i = static_cast<size_t>(found - ids.begin());
    if (found != ids.end() && i < attrs.size() && attrs[i].info->mId == id) return int(i);
    if (found == ids.end() && attrs.size() == ids.size()) return -1;
  }
  for (size_t i = 0; i < attrs.size(); ++i)
    if (attrs[i].info->mId == id) return int(i);
  return -1;
}

Pin* ItemImpl::findPin(PinId id) const {
  if (id == kPinUnknown) return nullptr;
  for (auto const& p : pins)
    if (p->info->mId == id) return p.get();
  return nullptr;
}

Pin* ItemImpl::findPin(char const* pinName) const {
  if (!pinName) return nullptr;
  for (auto const& p : pins)
    if (std::strcmp(p->name(), pinName) == 0) return p.get();
  return nullptr;
}

Pin* ItemImpl::pinAt(uint32_t index) const { return index < pins.size() ? pins[index].get() : nullptr; }

uint32_t ItemImpl::pinIndex(Pin const* pin) const {
  for (size_t i = 0; i < pins.size(); ++i)
    if (pins[i].get() == pin) return uint32_t(i);
  return kInvalidIndex;
}

ItemImpl* ItemImpl::root() const {
  ItemImpl const* item = this;
  for (int guard = 0; guard < 100000 && item; ++guard) {
    if (item->kind == ItemKind::RootGraph) return const_cast<ItemImpl*>(item);
    if (item->ownerGraph)
      item = item->ownerGraph;
    else if (item->ownerPin)
      item = item->ownerPin->owner;
    else
      return nullptr;
  }
  return nullptr;
}

// --- making items

namespace {

// A new handle of type `Handle` with its state.
template <typename Handle>
ItemImpl* Register(ItemKind kind) {
  FreeTombstones();  // before the new handle, so freed memory is reused late
  EngineState& e = Engine();
  Handle* handle = new Handle();
  ItemImpl* d = &handle->impl;
  d->api = handle;
  d->kind = kind;
  d->serial = e.nextSerial++;
  Access::bind(handle, d);
  e.liveItems.pushBack(d);
  e.bySerial.add(d->serial, d);
  return d;
}

void FreeHandle(ItemImpl* d) {
  switch (d->kind) {
    case ItemKind::Node: delete static_cast<NodeHandle*>(d->node()); break;
    case ItemKind::Graph: delete static_cast<GraphHandle*>(d->graph()); break;
    case ItemKind::RootGraph: delete static_cast<RootGraphHandle*>(d->rootGraph()); break;
  }
}

}  // namespace

ItemImpl* NewNode(NodeTypeDef const& def, ItemImpl* graph, bool withPins) {
  ItemImpl* d = Register<NodeHandle>(ItemKind::Node);
  d->def = &def;
  d->name = def.info.mDefaultName;
  d->attrs.reserve(def.attrs.size());
  for (ApiAttributeInfo const& a : def.attrs) d->attrs.push_back(AttributeValue{&a, DefaultStorageFor(a)});
  if (withPins) {
    d->pins.reserve(def.pins.size());
    for (ApiPinInfo const& p : def.pins) AddPin(d, &p);
  }
  if (graph) AddOwned(graph, d);
  return d;
}

ItemImpl* NewGraph(ItemKind kind, NodeGraphType type, ItemImpl* ownerGraph) {
  ItemImpl* d = kind == ItemKind::RootGraph ? Register<RootGraphHandle>(kind) : Register<GraphHandle>(kind);
  d->graphState = kind == ItemKind::RootGraph ? &static_cast<RootGraphHandle*>(d->rootGraph())->state
                                              : &static_cast<GraphHandle*>(d->graph())->state;
  d->graphState->graphType = type;
  d->name = kind == ItemKind::RootGraph ? "Scene" : "Node graph";
  if (ownerGraph) AddOwned(ownerGraph, d);
  return d;
}

// --- destroying items

namespace {

void DestroyRecursive(ItemImpl* item) {
  if (!item || item->destroyed) return;
  item->destroyed = true;  // first, so that nothing below reaches it again

  // Users of this node lose their link.
  DestinationList users(std::move(item->destinations));
  for (Destination const& u : users) {
    if (u.pin->input != item) continue;
    u.pin->input = nullptr;
    u.pin->ownsInput = false;
    if (!u.node()->destroyed && AnyObservers())
      QueueEvent(ApiChangeManager::ChangeEvent::CONNECTION_CHANGED, u.node(), nullptr, kInvalidIndex,
                 u.node()->pinIndex(u.pin));
  }

  // Its own inputs: internal nodes die with it, linked ones lose a user.
  for (auto& pin : item->pins) {
    ItemImpl* in = pin->input;
    if (!in) continue;
    pin->input = nullptr;
    if (pin->ownsInput) {
      pin->ownsInput = false;
      DestroyRecursive(in);
    } else {
      RemoveDestination(in, pin.get());
    }
  }

  // A graph takes what it owns.
  std::vector<ItemImpl*> owned;
  if (item->graphState) owned.swap(item->graphState->owned);
  // Each keeps this graph as its owner until its deletion is queued, so the
  // graph's observers hear about it.
  for (ItemImpl* o : owned) {
    DestroyRecursive(o);
    o->ownerGraph = nullptr;
  }

  // Leave the owner, tell observers, drop the heavy state. The name and
  // kind stay readable for callers that still hold the pointer.
  ItemImpl* owner = item->ownerGraph ? item->ownerGraph : item->ownerNode();
  uint32_t ownerPinIx =
      item->ownerPin && AnyObservers() ? item->ownerPin->owner->pinIndex(item->ownerPin) : kInvalidIndex;
  if (item->ownerGraph && !item->ownerGraph->destroyed) RemoveOwned(item->ownerGraph, item);
  QueueEvent(ApiChangeManager::ChangeEvent::ITEM_DELETE, item, owner, ownerPinIx);
  item->ownerPin = nullptr;

  EngineState& e = Engine();
  if (e.renderTarget == item) e.renderTarget = nullptr;
  if (e.projectRoot == item) e.projectRoot = nullptr;
  if (item->isGraph()) ForgetWindowGraph(item->api);
  if (item->kind == ItemKind::RootGraph) SceneIo::RemovePackageFoldersOf(item->api);
  // What stays is a tombstone: kind, type, name and serial.
  item->attrs.release();
  item->clearDirty();
  std::vector<AttributeId>().swap(item->dirtyMore);
  if (item->graphState) std::string().swap(item->graphState->exportText);
  for (auto& p : item->pins) p->owner = nullptr;
  std::vector<std::unique_ptr<Pin>>().swap(item->pins);
  item->destinations.release();
  if (item->graphState) std::vector<ItemImpl*>().swap(item->graphState->owned);
  item->selected = false;
  e.liveItems.erase(item);
  e.tombstones.push_back(item);
}

}  // namespace

void DestroyItem(ItemImpl* item) {
  if (!item || item->destroyed) return;
  if (item->ownerPin) {
    // A pin-owned node leaves its pin first, so the owner sees an empty pin.
    Pin* pin = item->ownerPin;
    DetachPinInput(pin);
  }
  DestroyRecursive(item);
}

void FreeTombstones() {
  EngineState& e = Engine();
  if (EventsInFlight()) return;
  while (e.tombstones.size() > e.tombstoneLimit) {
    ItemImpl* d = e.tombstones.front();
    e.tombstones.pop_front();
    // An observation of it would have ended with its last event; with no
    // event queued, the only ones left are those whose mask skipped it.
    ForgetObservationsOf(d);
    e.bySerial.erase(d->serial);
    FreeHandle(d);  // and with it d
  }
}

}  // namespace detail

using detail::Access;
using detail::ItemImpl;
using detail::Live;

ApiItem::ApiItem() : mImpl(nullptr) {}
ApiItem::~ApiItem() = default;
ApiNode::ApiNode() = default;
ApiNode::~ApiNode() = default;
ApiNodeGraph::ApiNodeGraph() = default;
ApiNodeGraph::~ApiNodeGraph() = default;
ApiRootNodeGraph::ApiRootNodeGraph() = default;
ApiRootNodeGraph::~ApiRootNodeGraph() = default;

void ApiItem::destroy() {
  ItemImpl* d = Live(this);
  // The project's root graph and settings live as long as the engine.
  if (!d || d == detail::Engine().projectSettings || d == detail::Engine().projectRoot) return;
  detail::DestroyItem(d);
}

char const* ApiItem::name() const {
  ItemImpl* d = Access::impl(this);
  return d ? d->name.c_str() : "";  // still readable after destroy
}

void ApiItem::setName(char const* text) {
  ItemImpl* d = Live(this);
  if (!d || !text || d->name == text) return;
  d->name = text;
  detail::QueueEvent(ApiChangeManager::ChangeEvent::ITEM_NAME_CHANGED, d);
}

Vec2<float> ApiItem::position() const {
  ItemImpl* d = Live(this);
  return d ? d->position : Vec2<float>{0, 0};
}

void ApiItem::setPosition(Vec2<float> const& p) {
  ItemImpl* d = Live(this);
  if (!d || d->position == p) return;
  d->position = p;
  detail::QueueEvent(ApiChangeManager::ChangeEvent::ITEM_MOVED, d);
}

uint32_t ApiItem::uiOperationFlags() const {
  ItemImpl* d = Live(this);
  return d ? d->uiFlags : 0;
}

void ApiItem::setUIOperationFlags(uint32_t flags) {
  ItemImpl* d = Live(this);
  if (!d || d->uiFlags == flags) return;
  d->uiFlags = flags;
  detail::QueueEvent(ApiChangeManager::ChangeEvent::ITEM_UI_OPERATION_FLAG_CHANGED, d);
}

void ApiItem::select() {
  ItemImpl* d = Live(this);
  if (!d) return;
  // One selection per engine, as in a single editor: selecting replaces it.
  for (ItemImpl* other : detail::AllItems()) other->selected = false;
  d->selected = true;
}

bool ApiItem::isSelected() const {
  ItemImpl* d = Live(this);
  return d && d->selected;
}

bool ApiItem::isNode() const {
  ItemImpl* d = Access::impl(this);
  return d && d->isNode();
}

bool ApiItem::isGraph() const {
  ItemImpl* d = Access::impl(this);
  return d && d->isGraph();
}

bool ApiItem::isRootGraph() const {
  ItemImpl* d = Access::impl(this);
  return d && d->kind == detail::ItemKind::RootGraph;
}

ApiNode* ApiItem::toNode() { return detail::LiveNode(this) ? static_cast<ApiNode*>(this) : nullptr; }
ApiNode const* ApiItem::toNode() const { return detail::LiveNode(this) ? static_cast<ApiNode const*>(this) : nullptr; }
ApiNodeGraph* ApiItem::toGraph() { return detail::LiveGraph(this) ? static_cast<ApiNodeGraph*>(this) : nullptr; }
ApiNodeGraph const* ApiItem::toGraph() const {
  return detail::LiveGraph(this) ? static_cast<ApiNodeGraph const*>(this) : nullptr;
}
ApiRootNodeGraph* ApiItem::toRootGraph() {
  ItemImpl* d = Live(this);
  return d && d->kind == detail::ItemKind::RootGraph ? static_cast<ApiRootNodeGraph*>(this) : nullptr;
}
ApiRootNodeGraph const* ApiItem::toRootGraph() const {
  ItemImpl* d = Live(this);
  return d && d->kind == detail::ItemKind::RootGraph ? static_cast<ApiRootNodeGraph const*>(this) : nullptr;
}

ApiNodeGraph* ApiItem::graphOwner() const {
  ItemImpl* d = Live(this);
  return d && d->ownerGraph ? d->ownerGraph->graph() : nullptr;
}

ApiRootNodeGraph* ApiItem::rootGraph() const {
  ItemImpl* d = Live(this);
  ItemImpl* r = d ? d->root() : nullptr;
  return r ? r->rootGraph() : nullptr;
}

bool ApiItem::pinOwned() const {
  ItemImpl* d = Live(this);
  return d && d->ownerPin;
}

ApiNode* ApiItem::pinOwnerNode() const {
  ItemImpl* d = Live(this);
  return d && d->ownerPin ? d->ownerPin->owner->node() : nullptr;
}

uint32_t ApiItem::pinOwnerIx() const {
  ItemImpl* d = Live(this);
  return d && d->ownerPin ? d->ownerPin->owner->pinIndex(d->ownerPin) : kInvalidIndex;
}

}  // namespace Vorlux
