// Engine-internal state of items, nodes and graphs. The public classes are
// thin handles: every ApiItem points at one ItemImpl, which holds the
// generic state a serialiser needs (typed attribute values by id, pins with
// their inputs, owned items), so every node can be written and read back
// without knowing its type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/item.h>
#include "node_table.h"

namespace Vorlux {
namespace detail {

enum class ItemKind : uint8_t { Node, Graph, RootGraph };

// Values of one attribute. A single value is a one-element vector. Bools and
// bytes are both kept as unsigned char; the attribute type says which.
using ValueStorage = std::variant<std::vector<unsigned char>, std::vector<int32_t>, std::vector<Vec2<int32_t>>,
                                  std::vector<Vec3<int32_t>>, std::vector<Vec4<int32_t>>, std::vector<float>,
                                  std::vector<Vec2<float>>, std::vector<Vec3<float>>, std::vector<Vec4<float>>,
                                  std::vector<std::string>, std::vector<Matrix<float>>>;

// The storage alternative an attribute type uses.
ValueStorage EmptyStorageFor(AttributeType type);
// A one-element storage holding the attribute's default.
ValueStorage DefaultStorageFor(ApiAttributeInfo const& info);
size_t StorageSize(ValueStorage const& values);

struct AttributeValue {
  ApiAttributeInfo const* info;  // from the node-type table (static)
  ValueStorage values;
};

struct ItemImpl;

// A node's attributes: those of most node types (a scatter's three, a
// value node's one) are held in the list itself, so that they sit in the
// node's handle right after the state every write reads, where a write
// finds them without first reading where they are; more go to the heap.
// The list stays where it was made (items never move).
class AttrList {
 public:
  static constexpr size_t kInline = 3;

  AttrList() = default;
  AttrList(AttrList const&) = delete;
  AttrList& operator=(AttrList const& other);
  ~AttrList() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  AttributeValue* begin() { return data_; }
  AttributeValue* end() { return data_ + size_; }
  AttributeValue const* begin() const { return data_; }
  AttributeValue const* end() const { return data_ + size_; }
  AttributeValue& operator[](size_t i) { return data_[i]; }
  AttributeValue const& operator[](size_t i) const { return data_[i]; }

  void reserve(size_t count);
  void push_back(AttributeValue value);
  // Drops the values, keeping the storage.
  void clear();
  // Drops the values and any heap storage.
  void release();

 private:
  AttributeValue* inlineData() { return reinterpret_cast<AttributeValue*>(inline_); }
  bool isInline() const { return data_ == reinterpret_cast<AttributeValue const*>(inline_); }

  AttributeValue* data_ = reinterpret_cast<AttributeValue*>(inline_);
  uint32_t size_ = 0;
  uint32_t capacity_ = kInline;
  alignas(AttributeValue) unsigned char inline_[kInline * sizeof(AttributeValue)];
};

// One input pin of a node. Held by pointer so that links stay valid when
// dynamic pins are added or removed.
//
// A dynamic pin differs from the others of its type by its name and label
// only: `info` is then one description shared by all of them (its texts
// empty), and the pin's own full description is made when a caller asks
// for it (fullInfo), so that a node with thousands of inputs carries no
// copy per input.
//
// Pins come by the thousand (a material map's slots, a group's inputs) and
// are small: they are made from a pool of fixed-size blocks (links.cpp)
// rather than one heap allocation each, a dynamic pin keeps a short name
// (a slot's, a group input's) in the pin itself, and a label of its own
// only when it differs from its name (a slot's pin mostly is its slot's
// name).
struct Pin {
  ApiPinInfo const* info = nullptr;  // table info, or the shared one of dynamic pins
  ItemImpl* owner = nullptr;         // the node this pin belongs to
  ItemImpl* input = nullptr;         // linked free node or pin-owned node
  bool dynamic = false;
  bool ownsInput = false;  // input is the pin's internal node

  char const* name() const { return dynamic ? ownedName().data() : info->mName; }
  char const* label() const { return dynamic ? ownedLabel().data() : info->mLabel; }
  // A dynamic pin's name and label (both end in a null character).
  std::string_view ownedName() const {
    return nameSize_ == kLongName ? std::string_view(*texts_->longName) : std::string_view(name_, nameSize_);
  }
  std::string_view ownedLabel() const {
    return texts_ && texts_->hasLabel ? std::string_view(texts_->label) : ownedName();
  }
  void setOwnedName(std::string_view name);
  void setOwnedLabel(std::string_view label);
  // The description with this pin's texts; valid while the pin exists.
  ApiPinInfo const* fullInfo() const;

  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  // Names up to this long live in the pin.
  static constexpr size_t kShortName = 12;
  static constexpr uint8_t kLongName = 0xff;  // nameSize_: the name is in texts_

  // What few pins have: a long name, a label other than their name, and
  // their full description once a caller asked for it. Null for most pins.
  struct Texts {
    bool hasLabel = false;  // else the label is the name
    std::string label;
    std::unique_ptr<std::string> longName;  // when nameSize_ is kLongName
    std::unique_ptr<ApiPinInfo> info;
  };
  Texts& texts() const {
    if (!texts_) texts_ = std::make_unique<Texts>();
    return *texts_;
  }

  uint8_t nameSize_ = 0;
  char name_[kShortName + 1] = {};
  mutable std::unique_ptr<Texts> texts_;
};

// A link (or internal ownership) recorded at the source: which pin uses
// this node (the user is the pin's owner).
struct Destination {
  Pin* pin;
  ItemImpl* node() const { return pin->owner; }
};

// A node's destinations, in link order. Most nodes have one user (a value
// node its pin, a scatter its group, a map its scatter): that one is held
// in the list itself; more go to the heap, growing by doubling.
class DestinationList {
 public:
  DestinationList() = default;
  DestinationList(DestinationList const&) = delete;
  DestinationList& operator=(DestinationList const&) = delete;
  // Takes the other's destinations; the other is left empty.
  DestinationList(DestinationList&& other) noexcept;
  ~DestinationList() { release(); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Destination* begin() { return data_; }
  Destination* end() { return data_ + size_; }
  Destination const* begin() const { return data_; }
  Destination const* end() const { return data_ + size_; }

  void push_back(Destination d);
  // Removes the destination at `at`, keeping the order of the others.
  void erase(Destination* at);
  // Drops the destinations and any heap storage.
  void release();

 private:
  bool isInline() const { return data_ == &inline_; }

  Destination* data_ = &inline_;
  uint32_t size_ = 0;
  uint32_t capacity_ = 1;
  Destination inline_{nullptr};
};

// What only graphs have.
struct GraphState {
  NodeGraphType graphType = GT_UNKNOWN;
  std::vector<ItemImpl*> owned;  // free nodes and child graphs, creation order
  Vec2<float> viewCenter{0, 0};
  uint32_t version = 0;
  std::string exportText;
};

// The fields every attribute write reads come first, from the handle's
// first cache line on (items.cpp gives node handles that alignment): the
// handle's pointer, the item's kind and type, then the attributes
// themselves, then the pending list and the owner. A write to a node nobody
// touched for a while finds all of them at known places from the start of
// the handle, and then reads the values it replaces.
struct ItemImpl {
  ItemKind kind = ItemKind::Node;
  bool destroyed = false;
  // The first attributes written without evaluation, in write order, each
  // once: kInlineDirty at most are kept here (0 marks the end: no attribute
  // has id 0); with more, all are in dirtyMore and dirtyOverflow is set.
  bool dirtyOverflow = false;
  // Observations naming this item (change_manager.cpp): an event about an
  // item nobody observes is dropped without looking at the observations.
  uint32_t observations = 0;
  // Node state.
  NodeTypeDef const* def = nullptr;
  // Attributes in table order (index = attribute index).
  AttrList attrs;
  // Ownership: a free item has ownerGraph; a pin-owned node has ownerPin.
  Pin* ownerPin = nullptr;
  static constexpr size_t kInlineDirty = 2;
  AttributeId dirtyFirst[kInlineDirty] = {kAttrUnknown, kAttrUnknown};

  ApiItem* api = nullptr;
  ItemImpl* ownerGraph = nullptr;
  std::vector<AttributeId> dirtyMore;  // the pending writes once past kInlineDirty
  uint64_t serial = 0;                 // creation order, unique for the process
  ItemImpl* livePrev = nullptr;        // in EngineState::liveItems while live
  ItemImpl* liveNext = nullptr;

  std::string name;
  Vec2<float> position{0, 0};
  uint32_t uiFlags = 0;
  bool selected = false;

  std::vector<std::unique_ptr<Pin>> pins;
  DestinationList destinations;  // in link order
  // Marks of the cycle check (Reaches): this item was met going up from,
  // or down from, the check with this number.
  uint64_t upMark = 0, downMark = 0;

  // A graph's own state (in its handle); null for nodes, which so carry
  // none of it.
  GraphState* graphState = nullptr;

  // Pending (written, not yet evaluated) attributes.
  bool hasDirty() const { return dirtyOverflow || dirtyFirst[0] != kAttrUnknown; }
  // Adds `id` to the pending attributes unless it is there.
  void markDirty(AttributeId id);
  // Drops every pending attribute (the overflow keeps its storage).
  void clearDirty();

  bool isNode() const { return kind == ItemKind::Node; }
  bool isGraph() const { return kind != ItemKind::Node; }
  ApiNode* node() const { return static_cast<ApiNode*>(api); }
  ApiNodeGraph* graph() const { return static_cast<ApiNodeGraph*>(api); }
  ApiRootNodeGraph* rootGraph() const { return static_cast<ApiRootNodeGraph*>(api); }
  NodeType type() const { return def ? def->info.mType : kNodeTypeUnknown; }

  AttributeValue* findAttr(AttributeId id);
  AttributeValue const* findAttr(AttributeId id) const;
  int attrIndex(AttributeId id) const;  // -1 if none
  Pin* findPin(PinId id) const;         // never matches kPinUnknown
  Pin* findPin(char const* name) const;
  Pin* pinAt(uint32_t index) const;
  uint32_t pinIndex(Pin const* pin) const;  // kInvalidIndex if not ours
  ItemImpl* ownerNode() const { return ownerPin ? ownerPin->owner : nullptr; }
  ItemImpl* root() const;  // the root graph this item lives in
};

// Access to the handle's state, for engine code only.
struct Access {
  static ItemImpl* impl(ApiItem const* item) { return item ? item->mImpl : nullptr; }
  static void bind(ApiItem* item, ItemImpl* impl) { item->mImpl = impl; }
};

inline ItemImpl* Impl(ApiItem const* item) { return Access::impl(item); }
// The state of a live item, or null for null and destroyed items.
inline ItemImpl* Live(ApiItem const* item) {
  ItemImpl* d = Access::impl(item);
  return d && !d->destroyed ? d : nullptr;
}
inline ItemImpl* LiveNode(ApiItem const* item) {
  ItemImpl* d = Live(item);
  return d && d->isNode() ? d : nullptr;
}
inline ItemImpl* LiveGraph(ApiItem const* item) {
  ItemImpl* d = Live(item);
  return d && d->isGraph() ? d : nullptr;
}

// Every live item in creation order, linked through the items themselves
// (no allocation per item).
class LiveItems {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = ItemImpl*;
    using difference_type = std::ptrdiff_t;
    using pointer = ItemImpl* const*;
    using reference = ItemImpl*;
    explicit Iterator(ItemImpl* at) : at_(at) {}
    ItemImpl* operator*() const { return at_; }
    Iterator& operator++() {
      at_ = at_->liveNext;
      return *this;
    }
    bool operator!=(Iterator const& other) const { return at_ != other.at_; }
    bool operator==(Iterator const& other) const { return at_ == other.at_; }

   private:
    ItemImpl* at_;
  };
  Iterator begin() const { return Iterator(first_); }
  Iterator end() const { return Iterator(nullptr); }
  size_t size() const { return size_; }
  void pushBack(ItemImpl* item) {
    item->livePrev = last_;
    item->liveNext = nullptr;
    (last_ ? last_->liveNext : first_) = item;
    last_ = item;
    ++size_;
  }
  void erase(ItemImpl* item) {
    (item->livePrev ? item->livePrev->liveNext : first_) = item->liveNext;
    (item->liveNext ? item->liveNext->livePrev : last_) = item->livePrev;
    item->livePrev = item->liveNext = nullptr;
    --size_;
  }

 private:
  ItemImpl* first_ = nullptr;
  ItemImpl* last_ = nullptr;
  size_t size_ = 0;
};

// --- lifetime (items.cpp)
// Creates a node of `def` (free in `graph` or, with graph null, unowned;
// the caller attaches it). With withPins, it gets the table's pins and
// value pins get their value nodes; without, the caller adds the pins.
ItemImpl* NewNode(NodeTypeDef const& def, ItemImpl* graph, bool withPins = true);
ItemImpl* NewGraph(ItemKind kind, NodeGraphType type, ItemImpl* ownerGraph);
// Destroys an item and everything it owns; unlinks it everywhere. The item
// stays as a tombstone (readable, inert) until FreeTombstones frees it.
void DestroyItem(ItemImpl* item);
// Every live ItemImpl (creation order).
LiveItems const& AllItems();
// Frees the oldest tombstones past the limit, when no queued event or event
// delivery can still reach them. Runs before items are made and after
// events are delivered; never inside a delivery.
void FreeTombstones();
// The live or tombstoned item with this serial, or null.
ItemImpl* ItemBySerial(uint64_t serial);

// --- links and pins (links.cpp)
// Sets the pin's input. `ownsInput`: the input becomes the pin's internal
// node (it must be unowned). The previous input is unlinked, or destroyed
// if it was pin-owned. Queues CONNECTION_CHANGED.
void SetPinInput(Pin* pin, ItemImpl* input, bool ownsInput);
// Drops the record that `pin` uses `source`.
void RemoveDestination(ItemImpl* source, Pin const* pin);
// Detaches the pin's input without destroying it.
void DetachPinInput(Pin* pin);
// Adds a pin to a node from a table row, or a dynamic pin of a type.
Pin* AddPin(ItemImpl* node, ApiPinInfo const* tableInfo);
Pin* AddDynamicPin(ItemImpl* node, PinType type, std::string_view name, std::string_view label);
// Removes the pin at `index` (its input unlinked / destroyed).
void RemovePinAt(ItemImpl* node, uint32_t index);
// Makes the pin's value node (for value pins), with the pin's default.
ItemImpl* CreateValueNodeFor(Pin* pin);
// Gives every empty pin of `node` its default input.
void ConfigureEmptyPins(ItemImpl* node);
// The node at the end of a chain of linkers starting at `node`.
ItemImpl* LookThrough(ItemImpl* node);
// Whether `to` is `from` or one of the nodes its inputs reach (linked or
// internal): linking `from` into a pin of `to` would close a cycle.
bool Reaches(ItemImpl* from, ItemImpl* to);

// --- attributes (attributes.cpp)
// Marks an attribute changed: with evaluate, runs the node's evaluation
// now; else keeps it pending.
void AttributeWritten(ItemImpl* item, AttributeId id, bool evaluate);
// Commits pending writes: runs the type's evaluation and queues
// ITEM_VALUE_CHANGED for each changed attribute.
void Evaluate(ItemImpl* item);
// The ids of attributes an evaluation commits, in write order.
struct ChangedIds {
  AttributeId const* first = nullptr;
  size_t count = 0;
  AttributeId const* begin() const { return first; }
  AttributeId const* end() const { return first + count; }
  bool empty() const { return count == 0; }
};
// Writes a whole storage (moved in). False for a type mismatch.
bool SetStorage(ItemImpl* item, AttributeId id, ValueStorage&& values, bool evaluate);

// --- graphs (graphs.cpp)
void AddOwned(ItemImpl* graph, ItemImpl* item);
void RemoveOwned(ItemImpl* graph, ItemImpl* item);
// Copies `items` and what they reach into `target`; returns the copies of
// the given items in order (null where an item could not be copied).
std::vector<ItemImpl*> CopyTrees(std::vector<ItemImpl*> const& items, ItemImpl* target);
// Copies `source` as the new internal node of `pin` (replacing its input).
// Free inputs of the source in the pin's root graph stay shared; those in
// another root graph are copied into the pin owner's graph.
ItemImpl* CopyIntoPin(ItemImpl* source, Pin* pin);

// --- change events (change_manager.cpp)
void QueueEvent(uint32_t type, ItemImpl* item, ItemImpl* owner = nullptr, uint32_t ownerPinIx = kInvalidIndex,
                uint32_t connectionPinIx = kInvalidIndex, AttributeId attr = kAttrUnknown);
void ForgetObservationsOf(ItemImpl* item);
// False when nothing is observed: callers skip working out event details.
bool AnyObservers();
// Whether QueueEvent would queue this event (some observation wants it):
// callers skip working out details nobody hears of.
bool WouldQueue(uint32_t type, ItemImpl* item, ItemImpl* owner = nullptr);
// True while events wait for delivery or are being delivered: they name
// items (and their owners) that must stay readable until then.
bool EventsInFlight();
void ResetChangeManager();
void DeliverPending();

// --- node behaviour on evaluation (node_behaviour.cpp)
void RunTypeEvaluation(ItemImpl* node, ChangedIds changed);
// Whether RunTypeEvaluation does anything for nodes of this type (a
// scatter's does not).
inline bool EvaluatesSomething(NodeTypeDef const& def) {
  return def.behaviour != Behaviour::None || def.dynamicPins != DynamicPins::None;
}
// A value a node computes for a pin that reads it (sun direction); false
// when the node has none.
bool ComputedValue(ItemImpl const* node, Vec4<float>& value, int& count);

}  // namespace detail
}  // namespace Vorlux
