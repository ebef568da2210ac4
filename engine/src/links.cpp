// Pins and links: adding and removing pins, setting a pin's input (linked or
// internal), value nodes behind value pins, default inputs, and the
// look-through of linker nodes.
#include <algorithm>
#include <map>
#include <vector>

#include "block_pool.h"
#include "engine_state.h"
#include "item_impl.h"
#include "storage.h"

namespace Vorlux {
namespace detail {

DestinationList::DestinationList(DestinationList&& other) noexcept {
  if (other.isInline()) {
    inline_ = other.inline_;
    size_ = other.size_;
  } else {
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = &other.inline_;
    other.capacity_ = 1;
  }
  other.size_ = 0;
}

void DestinationList::push_back(Destination d) {
  if (size_ == capacity_) {
    const uint32_t grown = capacity_ * 2;
    auto* more = static_cast<Destination*>(::operator new(grown * sizeof(Destination)));
    std::copy(data_, data_ + size_, more);
    if (!isInline()) ::operator delete(data_);
    data_ = more;
    capacity_ = grown;
  }
  data_[size_++] = d;
}

void DestinationList::erase(Destination* at) {
  std::copy(at + 1, data_ + size_, at);
  --size_;
}

void DestinationList::release() {
  if (!isInline()) ::operator delete(data_);
  data_ = &inline_;
  size_ = 0;
  capacity_ = 1;
}

void RemoveDestination(ItemImpl* source, Pin const* pin) {
  // A pin uses a source once; search from the back, where the newest uses
  // are (graphs are cleared newest first).
  DestinationList& ds = source->destinations;
  for (Destination* at = ds.end(); at != ds.begin();) {
    if ((--at)->pin == pin) {
      ds.erase(at);
      return;
    }
  }
}

using Event = ApiChangeManager::ChangeEvent;

namespace {

bool IsValuePinType(PinType type) {
  return type == PT_BOOL || type == PT_FLOAT || type == PT_INT || type == PT_ENUM || type == PT_STRING ||
         type == PT_TRANSFORM;
}

// Writes the pin's default into a fresh value node.
void InitialiseValue(ItemImpl* valueNode, ApiPinInfo const& info) {
  AttributeValue* a = valueNode->findAttr(kValueAttribute);
  if (!a) return;
  AttributeType t = a->info->mType;
  switch (info.mType) {
    case PT_BOOL: WriteNum(t, a->values, MakeNum(info.mBoolInfo.mDefaultValue ? 1.0 : 0.0)); break;
    case PT_INT:
    case PT_ENUM: WriteNum(t, a->values, MakeNum(info.mIntInfo.mDefaultValue)); break;
    case PT_FLOAT:
    case PT_TEXTURE: {
      Num n = MakeNum(info.mFloatInfo.mDefaultValue);
      n.n = std::max<int>(1, int(info.mFloatInfo.mDimCount));
      if (n.n == 1) n.v[1] = n.v[2] = n.v[3] = n.v[0];
      n.n = 4;
      WriteNum(t, a->values, n);
      break;
    }
    case PT_STRING:
      WriteText(t, a->values, info.mStringInfo.mDefaultValue ? info.mStringInfo.mDefaultValue : "");
      break;
    default: break;
  }
}

}  // namespace

Pin* AddPin(ItemImpl* node, ApiPinInfo const* tableInfo) {
  auto pin = std::make_unique<Pin>();
  pin->info = tableInfo;
  pin->owner = node;
  Pin* raw = pin.get();
  node->pins.push_back(std::move(pin));
  // A value pin keeps its value in an internal node from the start.
  if (IsValuePinType(tableInfo->mType)) CreateValueNodeFor(raw);
  return raw;
}

namespace {

// What every dynamic pin of a type shares: no id, no default node, an
// empty text default.
ApiPinInfo const* SharedDynamicInfo(PinType type) {
  static std::map<PinType, ApiPinInfo> infos;  // the engine runs on one thread
  // The last type asked for (a material map's slots, a group's inputs all
  // ask for one).
  static PinType last_type = PT_UNKNOWN;
  static ApiPinInfo const* last = nullptr;
  if (last && type == last_type) return last;
  auto found = infos.find(type);
  if (found != infos.end()) {
    last_type = type;
    last = &found->second;
    return last;
  }
  ApiPinInfo info{};
  info.mId = kPinUnknown;
  info.mType = type;
  info.mName = info.mLabel = info.mDescription = "";
  info.mStringInfo.mDefaultValue = "";
  return &infos.emplace(type, info).first->second;
}

// The pool pins come from (block_pool.h).
#if VORLUX_BLOCK_POOLS
BlockPool<sizeof(Pin), alignof(Pin), 512>& Pins() {
  static auto* pool = new BlockPool<sizeof(Pin), alignof(Pin), 512>();  // never destroyed, like the items
  return *pool;
}
#endif

}  // namespace

void* Pin::operator new(size_t size) {
#if VORLUX_BLOCK_POOLS
  if (size == sizeof(Pin)) return Pins().take();
#endif
  return ::operator new(size);
}

void Pin::operator delete(void* block, [[maybe_unused]] size_t size) {
  if (!block) return;
#if VORLUX_BLOCK_POOLS
  if (size == sizeof(Pin)) {
    Pins().give(block);
    return;
  }
#endif
  ::operator delete(block);
}

void Pin::setOwnedName(std::string_view name) {
  if (name.size() <= kShortName) {
    name.copy(name_, name.size());
    name_[name.size()] = '\0';
    nameSize_ = static_cast<uint8_t>(name.size());
    if (texts_) texts_->longName.reset();
  } else {
    texts().longName = std::make_unique<std::string>(name);
    nameSize_ = kLongName;
  }
  if (texts_) texts_->info.reset();
}

void Pin::setOwnedLabel(std::string_view label) {
  if (label == ownedName()) {
    if (texts_) {
      texts_->hasLabel = false;
      texts_->label.clear();
      texts_->info.reset();
    }
    return;
  }
  Texts& t = texts();
  t.hasLabel = true;
  t.label.assign(label.data(), label.size());
  t.info.reset();
}

ApiPinInfo const* Pin::fullInfo() const {
  if (!dynamic) return info;
  Texts& t = texts();
  if (!t.info) {
    auto full = std::make_unique<ApiPinInfo>(*info);
    full->mName = ownedName().data();
    full->mLabel = ownedLabel().data();
    full->mDescription = ownedLabel().data();
    t.info = std::move(full);
  }
  return t.info.get();
}

Pin* AddDynamicPin(ItemImpl* node, PinType type, std::string_view pinName, std::string_view label) {
  auto pin = std::make_unique<Pin>();
  pin->setOwnedName(pinName);
  // A slot's pin is mostly named as its label: then there is nothing to keep.
  if (label.data() != pinName.data() || label.size() != pinName.size()) pin->setOwnedLabel(label);
  pin->info = SharedDynamicInfo(type);
  pin->dynamic = true;
  pin->owner = node;
  Pin* raw = pin.get();
  node->pins.push_back(std::move(pin));
  return raw;
}

void RemovePinAt(ItemImpl* node, uint32_t index) {
  Pin* pin = node->pinAt(index);
  if (!pin) return;
  SetPinInput(pin, nullptr, false);
  node->pins.erase(node->pins.begin() + index);
}

static ItemImpl* DetachPinInputQuiet(Pin* pin) {
  ItemImpl* in = pin->input;
  if (!in) return nullptr;
  pin->input = nullptr;
  pin->ownsInput = false;
  RemoveDestination(in, pin);
  return in;
}

void DetachPinInput(Pin* pin) {
  if (!pin->input) return;
  DetachPinInputQuiet(pin);
  if (AnyObservers())
    QueueEvent(Event::CONNECTION_CHANGED, pin->owner, nullptr, kInvalidIndex, pin->owner->pinIndex(pin));
}

void SetPinInput(Pin* pin, ItemImpl* input, bool ownsInput) {
  if (pin->input == input && pin->ownsInput == ownsInput) return;
  ItemImpl* old = pin->input;
  bool oldOwned = pin->ownsInput;
  DetachPinInputQuiet(pin);
  if (old && oldOwned) DestroyItem(old);  // its ownerPin still names this pin

  // Pin indices are only worked out when somebody hears of them: big
  // groups link thousands of inputs, and there is nearly always some
  // observer (the plug-in watches the scene for deletions).
  if (input) {
    pin->input = input;
    pin->ownsInput = ownsInput;
    input->destinations.push_back(Destination{pin});
    if (ownsInput) {
      input->ownerPin = pin;
      input->ownerGraph = nullptr;
      if (WouldQueue(Event::ITEM_ADDED, input, pin->owner))
        QueueEvent(Event::ITEM_ADDED, input, pin->owner, pin->owner->pinIndex(pin));
    } else {
      QueueEvent(Event::DESTINATION_ADDED, input);
    }
  }
  if (WouldQueue(Event::CONNECTION_CHANGED, pin->owner))
    QueueEvent(Event::CONNECTION_CHANGED, pin->owner, nullptr, kInvalidIndex, pin->owner->pinIndex(pin));
}

ItemImpl* CreateValueNodeFor(Pin* pin) {
  ApiPinInfo const& info = *pin->info;
  NodeType type = info.mDefaultNodeType;
  if (type == 0) {
    int comps = info.mType == PT_TEXTURE ? int(std::max<uint32_t>(1, info.mFloatInfo.mDimCount)) : 1;
    type = ValueNodeTypeFor(info.mType, comps);
  }
  NodeTypeDef const* def = FindNodeType(type);
  if (!def) return nullptr;
  ItemImpl* node = NewNode(*def, nullptr);
  InitialiseValue(node, info);
  if (def->dynamicPins != DynamicPins::None) RunTypeEvaluation(node, {});
  if (!IsValueNodeType(type)) ConfigureEmptyPins(node);
  SetPinInput(pin, node, true);
  return node;
}

void ConfigureEmptyPins(ItemImpl* node) {
  for (auto& pin : node->pins) {
    if (pin->input) continue;
    ApiPinInfo const& info = *pin->info;
    bool hasDefault = info.mDefaultNodeType != 0 || IsValuePinType(info.mType);
    if (hasDefault) CreateValueNodeFor(pin.get());
  }
}

bool Reaches(ItemImpl* from, ItemImpl* to) {
  // Up from `from` through the inputs and down from `to` through the uses,
  // one node each in turn, until the two meet (a cycle) or either side has
  // seen all it can reach (none). The check so costs about twice the
  // smaller of the two: linking a scatter into a big group looks at the
  // scatter's few inputs or the group's few uses, never the whole graph
  // behind the group. The down side goes first: a node being built, which
  // nothing uses yet, takes its inputs (a material map its materials, with
  // their many pins) after one look at its uses.
  if (from == to) return true;
  if (to->destinations.empty()) return false;  // nothing below `to` (a node being built)
  static uint64_t checks = 0;
  static std::vector<ItemImpl*> up, down;  // reused: the engine runs on one thread
  const uint64_t mark = ++checks;
  up.assign(1, from);
  down.assign(1, to);
  from->upMark = mark;
  to->downMark = mark;
  while (!up.empty() && !down.empty()) {
    ItemImpl* m = down.back();
    down.pop_back();
    for (Destination const& d : m->destinations) {
      ItemImpl* user = d.node();
      if (!user || user->downMark == mark) continue;
      if (user->upMark == mark) return true;
      user->downMark = mark;
      down.push_back(user);
    }
    if (down.empty()) break;
    ItemImpl* n = up.back();
    up.pop_back();
    for (auto const& p : n->pins) {
      ItemImpl* in = p->input;
      if (!in || in->upMark == mark) continue;
      if (in->downMark == mark) return true;
      in->upMark = mark;
      up.push_back(in);
    }
  }
  return false;
}

ItemImpl* LookThrough(ItemImpl* node) {
  for (int guard = 0; node && node->isNode() && node->type() >= kFirstLinkerNodeType; ++guard) {
    if (guard > 256) return nullptr;  // a chain of linkers that long is a loop
    Pin* first = node->pinAt(0);
    node = first ? first->input : nullptr;
  }
  return node;
}

}  // namespace detail
}  // namespace Vorlux
