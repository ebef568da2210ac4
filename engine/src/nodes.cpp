// ApiNode: creation, pins, links and pin values.
#include <cstring>
#include <functional>
#include <unordered_set>

#include "engine_state.h"
#include "item_impl.h"
#include "storage.h"

namespace Vorlux {

using detail::ItemImpl;
using detail::LiveNode;
using detail::Pin;
using Event = ApiChangeManager::ChangeEvent;

namespace {

// The type definition for a creation, honouring the failure switch.
detail::NodeTypeDef const* CreatableType(NodeType type) {
  // Null here means the creation fails. Callers test for it before they touch a graph or a pin, so
  // a refused type leaves everything as it was. The failure switch is looked up before the table,
  // so a type listed in failingNodeTypes is refused even though it has a definition.
  if (type == kNodeTypeUnknown) return nullptr;
  if (detail::Engine().failingNodeTypes.count(type)) return nullptr;
  return detail::FindNodeType(type);
}

// A null graph makes a node for a pin to own, and Internal() attaches it afterwards. Type
// evaluation comes before ConfigureEmptyPins because it can change the pin list of a type with
// dynamic pins, and configuring first would miss the pins it adds.
ItemImpl* MakeNode(detail::NodeTypeDef const& def, ItemImpl* graph, bool configurePins) {
  ItemImpl* d = detail::NewNode(def, graph);
  if (def.dynamicPins != detail::DynamicPins::None) detail::RunTypeEvaluation(d, {});
  if (configurePins) detail::ConfigureEmptyPins(d);
  return d;
}

bool Connect(ItemImpl* d, Pin* pin, ApiNode* sourceNode, bool evaluate) {
  if (!d || !pin) return false;
  if (!sourceNode) {
    detail::SetPinInput(pin, nullptr, false);
    if (evaluate) detail::Evaluate(d);
    return true;
  }
  ItemImpl* s = LiveNode(sourceNode);
  if (!s || s->ownerPin || s == d) return false;  // only free nodes can be linked
  // Links stay inside one root graph (two free nodes of one graph are).
  if ((!s->ownerGraph || s->ownerGraph != d->ownerGraph) && s->root() != d->root()) return false;
  if (detail::Reaches(s, d)) return false;  // never a cycle
  detail::SetPinInput(pin, s, false);
  if (evaluate) detail::Evaluate(d);
  return true;
}

// Shared by the createInternal variants. The type is resolved before anything is built, so an
// unknown or failing type returns null with the pin's old input still there. The new node is
// complete, its own pins configured included, before it is attached, and only then is the owning
// node d evaluated.
ItemImpl* Internal(ItemImpl* d, Pin* pin, NodeType type, bool configurePins, bool evaluate) {
  if (!d || !pin) return nullptr;
  detail::NodeTypeDef const* def = CreatableType(type);
  if (!def) return nullptr;
  // The node gets no graph because the pin owns it: the `true` passed to SetPinInput marks that
  // ownership, where Connect passes `false` for a link.
  ItemImpl* n = MakeNode(*def, nullptr, configurePins);
  detail::SetPinInput(pin, n, true);
  if (evaluate) detail::Evaluate(d);
  return n;
}

// Lets the public methods pass a failed lookup straight through as a null ApiNode.
ApiNode* NodeOf(ItemImpl* d) { return d ? d->node() : nullptr; }

// --- pin values

bool IsFloatPin(PinType t) { return t == PT_FLOAT || t == PT_TEXTURE; }
// Together with IsFloatPin this lists the pin types that WritePinNum accepts; matrix and text pins
// have their own writers.
bool IsIntPin(PinType t) { return t == PT_INT || t == PT_ENUM || t == PT_BOOL; }

// The value node a write of this kind goes to, made (replacing what is
// there) when the pin holds none of that kind.
ItemImpl* ValueNodeForWrite(Pin* pin, int components) {
  // `components` is the count for a number, 0 for a matrix and -1 for text. A pin type that takes
  // no such value stops here with its input untouched.
  PinType pt = pin->info->mType;
  NodeType wanted = detail::ValueNodeTypeFor(pt, components);
  if (wanted == 0) return nullptr;
  ItemImpl* in = pin->input;
  // Only a node the pin owns is written in place. A linked node belongs to the graph and may feed
  // other pins, so it is never changed: writing 2.0 to a float pin linked to a free node gives the
  // pin a new node of its own holding 2.0, and the free node keeps its value.
  if (in && pin->ownsInput && in->type() == wanted) return in;
  // A float pin's value node takes any numeric value; so does an int's.
  if (in && pin->ownsInput && detail::IsValueNodeType(in->type()) && pt != PT_TEXTURE) return in;
  // A transform pin's own transform node of any kind (2D, 3D, UV) takes the
  // matrix: replacing it would lose what kind of transform the user chose.
  if (in && pin->ownsInput && pt == PT_TRANSFORM && in->def->behaviour == detail::Behaviour::Transform) return in;
  // Reached when the pin is empty, is linked, or owns a node that cannot take the value. A texture
  // pin also comes here when it owns a value node of another type, since it accepts only the exact
  // type in place. The lookup goes directly to the table, so failingNodeTypes does not affect
  // value writes.
  detail::NodeTypeDef const* def = detail::FindNodeType(wanted);
  if (!def) return nullptr;
  ItemImpl* n = detail::NewNode(*def, nullptr);
  detail::SetPinInput(pin, n, true);
  return n;
}

// Shared by all numeric setters. The pin's type decides whether a number is accepted, the
// component count in value.n helps choose the value node, and the number itself ends up in that
// node's attribute, not in the pin.
bool WritePinNum(ItemImpl* d, Pin* pin, detail::Num const& value, bool evaluate) {
  if (!d || !pin) return false;
  PinType pt = pin->info->mType;
  if (!(IsFloatPin(pt) || IsIntPin(pt))) return false;
  ItemImpl* v = ValueNodeForWrite(pin, value.n);
  if (!v) return false;
  // The attribute's own type is passed to WriteNum because a reused node may be of another kind
  // than the one this value would have created, for example an int written into a float value
  // node.
  detail::AttributeValue* a = v->findAttr(detail::kValueAttribute);
  if (!a || !detail::WriteNum(a->info->mType, a->values, value)) return false;
  // The change is reported on the value node, and the evaluate flag goes with it; there is no
  // separate Evaluate(d) here as there is in Connect.
  detail::AttributeWritten(v, detail::kValueAttribute, evaluate);
  return true;
}

// Works like WritePinNum, but transform nodes keep their matrix in attribute 171 instead of
// kValueAttribute, so both the write and the report name kAttrMatrix.
bool WritePinMatrix(ItemImpl* d, Pin* pin, Matrix<float> const& m, bool evaluate) {
  if (!d || !pin || pin->info->mType != PT_TRANSFORM) return false;
  ItemImpl* v = ValueNodeForWrite(pin, 0);
  if (!v) return false;
  detail::AttributeValue* a = v->findAttr(detail::kAttrMatrix);
  if (!a || !detail::WriteMatrix(a->info->mType, a->values, m)) return false;
  detail::AttributeWritten(v, detail::kAttrMatrix, evaluate);
  return true;
}

bool WritePinText(ItemImpl* d, Pin* pin, char const* text, bool evaluate) {
  if (!d || !pin || pin->info->mType != PT_STRING) return false;
  ItemImpl* v = ValueNodeForWrite(pin, -1);
  if (!v) return false;
  detail::AttributeValue* a = v->findAttr(detail::kValueAttribute);
  // A null text is stored as an empty string, so it sets the value and does not clear the pin.
  if (!a || !detail::WriteText(a->info->mType, a->values, text ? text : "")) return false;
  detail::AttributeWritten(v, detail::kValueAttribute, evaluate);
  return true;
}

// The default of a pin as a number.
detail::Num PinDefault(ApiPinInfo const& info) {
  // Bools become 1 or 0 so that every default travels as a Num. Types not named here, float and
  // texture pins among them, take their default from mFloatInfo.
  switch (info.mType) {
    case PT_BOOL: return detail::MakeNum(info.mBoolInfo.mDefaultValue ? 1.0 : 0.0);
    case PT_INT:
    case PT_ENUM: return detail::MakeNum(info.mIntInfo.mDefaultValue);
    default: return detail::MakeNum(info.mFloatInfo.mDefaultValue);
  }
}

// What a pin reads as: the value of the node feeding it, else its default.
detail::Num ReadPinNum(ItemImpl const* d, Pin const* pin, PinId fallbackAttr) {
  // Sources are tried in a fixed order: the stored value of the node feeding the pin, then a value
  // that node computes, then the pin's default. Without a live node the untouched Num is returned.
  detail::Num out;
  if (!d) return out;
  if (!pin) {
    // No such pin: a node attribute of that id stands in.
    detail::AttributeValue const* a = d->findAttr(fallbackAttr);
    // The getters by id pass the same number as pin id and attribute id. So getPinFloat(185) on a
    // value node that has no pin 185 reads its attribute 185, the stored value.
    if (a) detail::ReadNum(a->info->mType, a->values, 0, out);
    return out;
  }
  // The value comes from the node that LookThrough() resolves to, the one inputNode() returns,
  // which need not be the direct input.
  ItemImpl* in = detail::LookThrough(pin->input);
  if (in) {
    detail::AttributeValue const* a = in->findAttr(detail::kValueAttribute);
    // Attribute 185 counts as the value only on a value node; on other types it is ignored and the
    // computed value is tried.
    if (a && detail::IsValueNodeType(in->type()) && detail::ReadNum(a->info->mType, a->values, 0, out)) return out;
    Vec4<float> v;
    int count = 0;
    if (detail::ComputedValue(in, v, count)) {
      out = detail::MakeNum(v);
      // The vector has four slots however many are in use, so the real count is set after MakeNum.
      // With a count of 3, the result says it has three components.
      out.n = count;
      return out;
    }
  }
  // Also reached when a node is connected but yields no number, so such a pin reads as its
  // default.
  return PinDefault(*pin->info);
}

// The primary template has no body. A getter for a new type therefore needs its own specialization
// here, or the program will not link.
template <typename T>
T NumTo(detail::Num const& n);
template <>
bool NumTo<bool>(detail::Num const& n) {
  // Any non-zero first component is true, fractions included: 0.25 reads as true here but as 0
  // through the int32_t version.
  return n.v[0] != 0;
}
template <>
int32_t NumTo<int32_t>(detail::Num const& n) {
  // The cast drops the fraction toward zero and does not round: 2.9 gives 2 and -1.7 gives -1. The
  // integer vectors below do the same for each component.
  return int32_t(n.v[0]);
}
template <>
float NumTo<float>(detail::Num const& n) {
  return float(n.v[0]);
}
template <>
Vec2<int32_t> NumTo<Vec2<int32_t>>(detail::Num const& n) {
  // How many components are read depends on the requested type, not on n.n; this holds for all the
  // vector versions.
  return {int32_t(n.v[0]), int32_t(n.v[1])};
}
template <>
Vec3<int32_t> NumTo<Vec3<int32_t>>(detail::Num const& n) {
  return {int32_t(n.v[0]), int32_t(n.v[1]), int32_t(n.v[2])};
}
template <>
Vec4<int32_t> NumTo<Vec4<int32_t>>(detail::Num const& n) {
  return {int32_t(n.v[0]), int32_t(n.v[1]), int32_t(n.v[2]), int32_t(n.v[3])};
}
template <>
Vec2<float> NumTo<Vec2<float>>(detail::Num const& n) {
  return {float(n.v[0]), float(n.v[1])};
}
template <>
Vec3<float> NumTo<Vec3<float>>(detail::Num const& n) {
  return {float(n.v[0]), float(n.v[1]), float(n.v[2])};
}
template <>
Vec4<float> NumTo<Vec4<float>>(detail::Num const& n) {
  return {float(n.v[0]), float(n.v[1]), float(n.v[2]), float(n.v[3])};
}

Matrix<float> ReadPinMatrix(ItemImpl const* d, Pin const* pin) {
  // Identity is the answer for a dead node, a missing or empty pin, and an input without a matrix
  // attribute. Unlike the numeric reader, this one does not consult a default in the pin's info.
  Matrix<float> m = gIdentityMatrixF;
  if (!d || !pin) return m;
  ItemImpl* in = detail::LookThrough(pin->input);
  detail::AttributeValue const* a = in ? in->findAttr(detail::kAttrMatrix) : nullptr;
  if (a) detail::ReadMatrix(a->info->mType, a->values, m);
  return m;
}

char const* ReadPinText(ItemImpl const* d, Pin const* pin) {
  // The result is never null. When a node supplies the text, the pointer leads into the string
  // stored in that node's attribute, so callers must copy it before the value is written again or
  // the node goes away.
  if (!d || !pin) return "";
  ItemImpl* in = detail::LookThrough(pin->input);
  detail::AttributeValue const* a = in ? in->findAttr(detail::kValueAttribute) : nullptr;
  std::string const* s = a ? detail::ReadText(a->info->mType, a->values) : nullptr;
  return s ? s->c_str() : (pin->info->mStringInfo.mDefaultValue ? pin->info->mStringInfo.mDefaultValue : "");
}

}  // namespace

// --- creation and identity

ApiNode* ApiNode::create(NodeType type, ApiNodeGraph* graph, bool configurePins) {
  // The graph and the type must both be valid before a node is made, so a failed create adds
  // nothing to the graph.
  ItemImpl* g = detail::LiveGraph(graph);
  detail::NodeTypeDef const* def = CreatableType(type);
  if (!g || !def) return nullptr;
  return MakeNode(*def, g, configurePins)->node();
}

ApiNode* ApiNode::createInternal(PinId pinId, NodeType type, bool configurePins, bool evaluate) {
  // With no live node the pin is null as well, and Internal() turns either into a null result. The
  // other two variants differ only in how they find the pin.
  ItemImpl* d = LiveNode(this);
  return NodeOf(Internal(d, d ? d->findPin(pinId) : nullptr, type, configurePins, evaluate));
}

ApiNode* ApiNode::createInternal(char const* pinName, NodeType type, bool configurePins, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  return NodeOf(Internal(d, d ? d->findPin(pinName) : nullptr, type, configurePins, evaluate));
}

ApiNode* ApiNode::createInternalIx(uint32_t pinIx, NodeType type, bool configurePins, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  return NodeOf(Internal(d, d ? d->pinAt(pinIx) : nullptr, type, configurePins, evaluate));
}

NodeType ApiNode::type() const {
  ItemImpl* d = detail::Impl(this);  // the type stays readable after destroy
  return d && d->isNode() ? d->type() : kNodeTypeUnknown;
}

ApiNodeInfo const* ApiNode::info() const {
  // Uses Impl() as type() does, not LiveNode(). The result points into the type's definition,
  // which the caller does not own; an item without a definition gives null.
  ItemImpl* d = detail::Impl(this);
  return d && d->def ? &d->def->info : nullptr;
}

PinType ApiNode::outType() const {
  ItemImpl* d = LiveNode(this);
  return d ? d->def->info.mOutType : PT_UNKNOWN;
}

// --- pins

uint32_t ApiNode::pinCount() const {
  ItemImpl* d = LiveNode(this);
  return d ? uint32_t(d->pins.size()) : 0;
}

bool ApiNode::hasPin(PinId id) const {
  ItemImpl* d = LiveNode(this);
  return d && d->findPin(id);
}

bool ApiNode::hasPin(char const* pinName) const {
  ItemImpl* d = LiveNode(this);
  return d && d->findPin(pinName);
}

PinId ApiNode::pinId(char const* pinName) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(pinName) : nullptr;
  return p ? p->info->mId : kPinUnknown;
}

uint32_t ApiNode::pinIx(PinId id) const {
  ItemImpl* d = LiveNode(this);
  return d ? d->pinIndex(d->findPin(id)) : kInvalidIndex;
}

uint32_t ApiNode::pinIx(char const* pinName) const {
  ItemImpl* d = LiveNode(this);
  return d ? d->pinIndex(d->findPin(pinName)) : kInvalidIndex;
}

PinId ApiNode::pinIdIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? p->info->mId : kPinUnknown;
}

char const* ApiNode::pinName(PinId id) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  return p ? p->name() : "";
}

char const* ApiNode::pinNameIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? p->name() : "";
}

char const* ApiNode::pinLabelIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? p->label() : "";
}

PinType ApiNode::pinType(PinId id) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  return p ? p->info->mType : PT_UNKNOWN;
}

PinType ApiNode::pinTypeIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? p->info->mType : PT_UNKNOWN;
}

ApiPinInfo const* ApiNode::pinInfo(PinId id) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  return p ? p->fullInfo() : nullptr;
}

ApiPinInfo const* ApiNode::pinInfoIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? p->fullInfo() : nullptr;
}

// --- links

bool ApiNode::connectTo(PinId id, ApiNode* source, bool evaluate, bool) {
  ItemImpl* d = LiveNode(this);
  return Connect(d, d ? d->findPin(id) : nullptr, source, evaluate);
}

bool ApiNode::connectTo(char const* pinName, ApiNode* source, bool evaluate, bool) {
  ItemImpl* d = LiveNode(this);
  return Connect(d, d ? d->findPin(pinName) : nullptr, source, evaluate);
}

bool ApiNode::connectToIx(uint32_t index, ApiNode* source, bool evaluate, bool) {
  ItemImpl* d = LiveNode(this);
  return Connect(d, d ? d->pinAt(index) : nullptr, source, evaluate);
}

ApiNode* ApiNode::connectedNode(PinId id) const {
  // Returns the direct input, whether linked or owned by the pin. inputNode() differs in that it
  // goes through LookThrough() first.
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  return p ? NodeOf(p->input) : nullptr;
}

ApiNode* ApiNode::connectedNode(char const* pinName) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(pinName) : nullptr;
  return p ? NodeOf(p->input) : nullptr;
}

ApiNode* ApiNode::connectedNodeIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? NodeOf(p->input) : nullptr;
}

ApiNode* ApiNode::inputNode(PinId id) const {
  // Resolves the input the same way the value getters do, so this is the node whose value they
  // read.
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  return p ? NodeOf(detail::LookThrough(p->input)) : nullptr;
}

ApiNode* ApiNode::inputNode(char const* pinName) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(pinName) : nullptr;
  return p ? NodeOf(detail::LookThrough(p->input)) : nullptr;
}

ApiNode* ApiNode::inputNodeIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p ? NodeOf(detail::LookThrough(p->input)) : nullptr;
}

bool ApiNode::isLinked(PinId id) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->findPin(id) : nullptr;
  // An input the pin owns is not a link. After setPinValue() on an empty pin, connectedNode()
  // returns the value node while isLinked() is false.
  return p && p->input && !p->ownsInput;
}

bool ApiNode::isLinkedIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  Pin* p = d ? d->pinAt(index) : nullptr;
  return p && p->input && !p->ownsInput;
}

void ApiNode::destinationNodes(ApiNodeArray& nodes, ApiArray<std::string>& pinNames) const {
  nodes.clear();
  pinNames.clear();
  ItemImpl* d = LiveNode(this);
  if (!d) return;
  for (detail::Destination const& dst : d->destinations) {
    nodes.push_back(dst.node()->node());
    pinNames.push_back(dst.pin->name());
  }
}

void ApiNode::destinationNodes(ApiNodeArray& nodes) const {
  ApiArray<std::string> names;
  destinationNodes(nodes, names);
}

ApiNode* ApiNode::copyFrom(PinId id, ApiNode const* source, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  // Turns the id into an index so that all copying goes through copyFromIx().
  return copyFromIx(d ? d->pinIndex(d->findPin(id)) : kInvalidIndex, source, evaluate);
}

ApiNode* ApiNode::copyFromIx(uint32_t index, ApiNode const* source, bool evaluate) {
  // The source is copied and not linked, so the tests Connect makes for pin-owned nodes and for a
  // shared root graph do not apply. The failure switch does, checked against the source's type
  // before the pin is touched.
  ItemImpl* d = LiveNode(this);
  ItemImpl* s = LiveNode(source);
  Pin* pin = d ? d->pinAt(index) : nullptr;
  if (!pin || !s || s == d) return nullptr;
  if (detail::Engine().failingNodeTypes.count(s->type())) return nullptr;
  ItemImpl* copy = detail::CopyIntoPin(s, pin);
  // Evaluates the node that received the copy, and only if the copy was made.
  if (copy && evaluate) detail::Evaluate(d);
  return NodeOf(copy);
}

void ApiNode::configureEmptyPins() {
  ItemImpl* d = LiveNode(this);
  if (d) detail::ConfigureEmptyPins(d);
}

// --- pin values

#define VORLUX_PIN_NUM_SETTERS(T)                                                           \
  bool ApiNode::setPinValue(PinId id, T value, bool evaluate) {                             \
    ItemImpl* d = LiveNode(this);                                                           \
    return WritePinNum(d, d ? d->findPin(id) : nullptr, detail::MakeNum(value), evaluate);  \
  }                                                                                         \
  bool ApiNode::setPinValueIx(uint32_t index, T value, bool evaluate) {                     \
    ItemImpl* d = LiveNode(this);                                                           \
    return WritePinNum(d, d ? d->pinAt(index) : nullptr, detail::MakeNum(value), evaluate); \
  }

// Each line defines the setter by id and the one by index for a type. The MakeNum overload for
// that type sets the component count that later selects the value node.
VORLUX_PIN_NUM_SETTERS(bool)
VORLUX_PIN_NUM_SETTERS(int32_t)
VORLUX_PIN_NUM_SETTERS(Vec2<int32_t> const&)
VORLUX_PIN_NUM_SETTERS(Vec3<int32_t> const&)
VORLUX_PIN_NUM_SETTERS(Vec4<int32_t> const&)
VORLUX_PIN_NUM_SETTERS(float)
VORLUX_PIN_NUM_SETTERS(double)
VORLUX_PIN_NUM_SETTERS(Vec2<float> const&)
VORLUX_PIN_NUM_SETTERS(Vec3<float> const&)
VORLUX_PIN_NUM_SETTERS(Vec4<float> const&)
#undef VORLUX_PIN_NUM_SETTERS

bool ApiNode::setPinValue(PinId id, Matrix<float> const& value, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  return WritePinMatrix(d, d ? d->findPin(id) : nullptr, value, evaluate);
}

bool ApiNode::setPinValueIx(uint32_t index, Matrix<float> const& value, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  return WritePinMatrix(d, d ? d->pinAt(index) : nullptr, value, evaluate);
}

bool ApiNode::setPinValue(PinId id, char const* value, bool evaluate) {
  // This overload also keeps string literals away from the bool setter, to which a pointer would
  // otherwise convert implicitly.
  ItemImpl* d = LiveNode(this);
  return WritePinText(d, d ? d->findPin(id) : nullptr, value, evaluate);
}

bool ApiNode::setPinValueIx(uint32_t index, char const* value, bool evaluate) {
  ItemImpl* d = LiveNode(this);
  return WritePinText(d, d ? d->pinAt(index) : nullptr, value, evaluate);
}

#define VORLUX_PIN_NUM_GETTERS(T, NAME)                               \
  T ApiNode::NAME(PinId id) const {                                   \
    ItemImpl* d = LiveNode(this);                                     \
    return NumTo<T>(ReadPinNum(d, d ? d->findPin(id) : nullptr, id)); \
  }                                                                   \
  T ApiNode::NAME##Ix(uint32_t index) const {                         \
    ItemImpl* d = LiveNode(this);                                     \
    Pin* p = d ? d->pinAt(index) : nullptr;                           \
    return p ? NumTo<T>(ReadPinNum(d, p, kAttrUnknown)) : T{};        \
  }

// Each line defines a getter by id and one by index, the latter with the suffix Ix. They differ on
// a missing pin: by id, an attribute with that id is tried, while by index the result is a
// value-initialized T, such as 0 or false.
VORLUX_PIN_NUM_GETTERS(bool, getPinBool)
VORLUX_PIN_NUM_GETTERS(int32_t, getPinInt)
VORLUX_PIN_NUM_GETTERS(Vec2<int32_t>, getPinInt2)
VORLUX_PIN_NUM_GETTERS(Vec3<int32_t>, getPinInt3)
VORLUX_PIN_NUM_GETTERS(Vec4<int32_t>, getPinInt4)
VORLUX_PIN_NUM_GETTERS(float, getPinFloat)
VORLUX_PIN_NUM_GETTERS(Vec2<float>, getPinFloat2)
VORLUX_PIN_NUM_GETTERS(Vec3<float>, getPinFloat3)
VORLUX_PIN_NUM_GETTERS(Vec4<float>, getPinFloat4)
#undef VORLUX_PIN_NUM_GETTERS

Matrix<float> ApiNode::getPinMatrix(PinId id) const {
  // There is no attribute fallback as in the numeric getters: an id that matches no pin gives the
  // identity matrix.
  ItemImpl* d = LiveNode(this);
  return ReadPinMatrix(d, d ? d->findPin(id) : nullptr);
}

Matrix<float> ApiNode::getPinMatrixIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  return ReadPinMatrix(d, d ? d->pinAt(index) : nullptr);
}

char const* ApiNode::getPinString(PinId id) const {
  // The pointer is borrowed, with the lifetime described in ReadPinText(); an id that matches no
  // pin gives an empty string.
  ItemImpl* d = LiveNode(this);
  return ReadPinText(d, d ? d->findPin(id) : nullptr);
}

char const* ApiNode::getPinStringIx(uint32_t index) const {
  ItemImpl* d = LiveNode(this);
  return ReadPinText(d, d ? d->pinAt(index) : nullptr);
}

}  // namespace Vorlux
