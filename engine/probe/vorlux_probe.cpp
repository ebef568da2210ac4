// VorluxProbe: the engine's test-support surface for Ruby tests. Loaded
// after the plug-in bundle (`require 'vorlux_probe'`), it links the same
// libvorlux and so sees the same engine state. Singleton methods only.
//
// Items are passed as handles (Integers) that the probe handed out; pins as
// an Integer id or a String name; attributes as an Integer id or a String
// name.
#include <ruby.h>

#include <cstring>
#include <string>
#include <vector>

#include <vorlux/testing.h>
#include <vorlux/vorlux.h>
#include <vorlux/window.h>
#include "../src/scene_document.h"
#include "probe_guard.h"
#include "probe_interpreter.h"
#include "probe_meter.h"
#include "probe_picture.h"
#include "probe_values.h"

#pragma GCC visibility push(hidden)

namespace VorluxProbe {
namespace {

using namespace Vorlux;

// Results that allocate are built under Protect (see probe_values.h).
template <typename F>
VALUE Build(F&& make) {
  // Stays nil only while the body runs: if a Ruby call in it raises, Protect throws a Jump and the
  // return below is never reached, so a caller never sees a half-built result.
  VALUE out = Qnil;
  Protect([&] { out = make(); });
  return out;
}

VALUE Bool(bool b) { return b ? Qtrue : Qfalse; }

// The lambda copies just a pointer and a length, so the protected body holds no std::string. The
// text itself must outlive the call, which a temporary argument does: it lives until the caller's
// full expression ends.
VALUE TextResult(std::string const& s) {
  char const* data = s.data();
  size_t size = s.size();
  return Build([=] { return Utf8(data, size); });
}

// An Integer is a pin id here, never an index. Everything else is read as text, so a value that is
// not a String, such as a Symbol, raises TypeError from the conversion. A miss comes back as
// kInvalidIndex, and the callers choose between nil and an error.
uint32_t PinIndexOf(ApiNode* node, VALUE pin) {
  if (Arg::IsInteger(pin)) return node->pinIx(static_cast<PinId>(Arg::Int(pin)));
  std::string name = Arg::Text(pin);
  return node->pinIx(name.c_str());
}

// For calls that address a pin by id. It goes through the index even for an Integer, which proves
// that the node really has the pin, and it tells a missing pin apart from one that exists but has
// no id to address it by.
PinId PinIdOf(ApiNode* node, VALUE pin) {
  uint32_t ix = PinIndexOf(node, pin);
  if (ix == kInvalidIndex) throw BadArgument("the node has no such pin");
  PinId id = node->pinIdIx(ix);
  if (id == kPinUnknown) throw BadArgument("the pin has no id (a dynamic pin)");
  return id;
}

uint32_t AttrIndexOf(ApiItem* item, VALUE attr) {
  if (Arg::IsInteger(attr)) return item->attrIx(static_cast<AttributeId>(Arg::Int(attr)));
  std::string name = Arg::Text(attr);
  // A name resolves to an id first and then to an index. The failed name lookup is turned into
  // kInvalidIndex here, so that callers have one value to test whichever way the attribute was
  // given.
  AttributeId id = item->attrId(name.c_str());
  return id == kAttrUnknown ? kInvalidIndex : item->attrIx(id);
}

// The strict form of AttrIndexOf, used for writing: an unknown attribute raises ArgumentError,
// where the reading method Attribute answers nil.
AttributeId AttrIdOf(ApiItem* item, VALUE attr) {
  uint32_t ix = AttrIndexOf(item, attr);
  if (ix == kInvalidIndex) throw BadArgument("the item has no such attribute");
  return item->attrIdIx(ix);
}

// Every node of the project of a type (0: of every type), free and
// pin-owned, depth first.
void CollectNodes(ApiNode* node, NodeType type, std::vector<ApiNode*>& out) {
  // The node is added before its inputs, so a parent comes ahead of the nodes its pins own.
  if (type == kNodeTypeUnknown || node->type() == type) out.push_back(node);
  for (uint32_t i = 0; i < node->pinCount(); ++i) {
    ApiNode* input = node->connectedNodeIx(i);
    // Linked inputs are not followed, because they are owned elsewhere and are collected there.
    // Following them would list a node once per link to it.
    if (input && !node->isLinkedIx(i)) CollectNodes(input, type, out);
  }
}

// Walks the owned items of a graph and of the graphs nested in it. Graphs are only passed through
// and are not added to `out`, whatever the type asked for.
void CollectGraph(ApiNodeGraph* graph, NodeType type, std::vector<ApiNode*>& out) {
  ApiItemArray owned;
  graph->getOwnedItems(owned);
  for (ApiItem* item : owned) {
    // An item that is neither a node nor a graph matches no branch and is skipped.
    if (ApiNode* node = item->toNode())
      CollectNodes(node, type, out);
    else if (ApiNodeGraph* child = item->toGraph())
      CollectGraph(child, type, out);
  }
}

// Works in two steps. HandleOf inserts into a C++ set and may throw bad_alloc, which must not
// unwind through rb_protect's C frames, so the handles are all made before Build. The protected
// body then gets only a pointer and a count. An empty list gives an empty Array.
VALUE HandleList(std::vector<ApiItem const*> const& items) {
  std::vector<VALUE> handles;
  handles.reserve(items.size());
  for (ApiItem const* item : items) handles.push_back(HandleOf(item));
  VALUE const* data = handles.data();
  size_t count = handles.size();
  return Build([=] { return rb_ary_new_from_values(static_cast<long>(count), data); });
}

// ---------------------------------------------------------------- inspect

VALUE SceneText(VALUE) {
  char const* text = ApiProjectManager::rootNodeGraph()->exportToString(nullptr, true);
  return TextResult(text);
}

// Returns the scene as the scene reader sees it: the project is exported to text and that text is
// parsed again, so the data describes what a saved scene would hold and carries no handles to the
// live items.
VALUE SceneData(VALUE) {
  char const* text = ApiProjectManager::rootNodeGraph()->exportToString(nullptr, true);
  Scene::Document doc;
  std::string error;
  // A parse failure reaches Ruby as RuntimeError. Failure keeps at most 511 characters of the
  // message, so a long reader error is cut there.
  if (!Scene::Read(text, std::strlen(text), doc, error)) throw std::runtime_error("scene text does not read: " + error);
  Scene::Document const& d = doc;
  // The document is owned by this frame and only referenced in the body. If building raises,
  // Protect has returned before the Jump is thrown, so the document is destroyed by normal
  // unwinding.
  return Build([&] { return DocumentValue(d); });
}

// Adds the scene text's items to the project root graph, as opening a scene
// in the engine would.
VALUE ImportScene(VALUE, VALUE text) {
  // Arg::Text refuses a String with an embedded NUL, so binary scene data cannot be passed this
  // way; ImportFile takes a path instead.
  std::string data = Arg::Text(text);
  // Needed only as an argument of the import; its value is not reported to Ruby.
  uint32_t version = 0;
  return Bool(ApiProjectManager::rootNodeGraph()->import(data.data(), data.size(), nullptr, version, nullptr, nullptr));
}

// Opens a scene file (.vxs or .vxpk) into the project root graph, as the
// engine's own "open" would.
VALUE ImportFile(VALUE, VALUE path) {
  std::string file = Arg::Text(path);
  return Bool(ApiProjectManager::rootNodeGraph()->import(file.c_str()));
}

// Empties the project root graph. Only for tests that run the engine
// without the plug-in: the plug-in's pointers into the scene would go stale.
VALUE ResetProject(VALUE) {
  // The probe's set of handles is not emptied with the project. A handle from before is still
  // accepted by ItemOf afterwards, and is not reported as one the probe never handed out.
  ApiProjectManager::resetProject();
  return Qtrue;
}

VALUE Root(VALUE) { return HandleOf(ApiProjectManager::rootNodeGraph()); }

VALUE ProjectSettings(VALUE) { return HandleOf(ApiProjectManager::projectSettings()); }

// Type 0 finds every node, as kNodeTypeUnknown does in CollectNodes. The search covers nested
// graphs and pin-owned nodes, unlike OwnedItems, which lists one graph's direct items.
VALUE Nodes(VALUE, VALUE type) {
  std::vector<ApiNode*> found;
  CollectGraph(ApiProjectManager::rootNodeGraph(), Arg::Int(type), found);
  // A vector of ApiNode pointers does not convert to a vector of ApiItem pointers, so the elements
  // are converted one by one into a new vector.
  return HandleList(std::vector<ApiItem const*>(found.begin(), found.end()));
}

VALUE OwnedItems(VALUE, VALUE graph) {
  ApiNodeGraph* g = ItemOf(graph)->toGraph();
  if (!g) throw BadArgument("the handle is not a live graph");
  ApiItemArray owned;
  g->getOwnedItems(owned);
  return HandleList(std::vector<ApiItem const*>(owned.begin(), owned.end()));
}

// Accepts a handle whose item is destroyed or gone, which NodeOf would refuse. All engine state is
// read into locals first; the protected body then only turns those into Ruby objects.
VALUE Describe(VALUE, VALUE handle) {
  ApiItem* item = ItemOf(handle);
  bool destroyed = IsGone(item) || testing::isDestroyed(item);
  ApiNode* node = item->toNode();
  ApiNodeGraph* graph = item->toGraph();
  // HandleOf also registers the owners, so a test can pass the returned values straight back to
  // the probe and walk up the scene. Without an owner the value is nil.
  VALUE owner = HandleOf(item->graphOwner());
  VALUE pin_owner = HandleOf(item->pinOwnerNode());
  char const* raw_name = item->name();
  std::string name = raw_name ? raw_name : "";
  // Node and graph types are separate numberings: type 1 with kind "graph" is GT_STANDARD, while
  // with kind "node" it is a node type. Read the number together with the kind; an item that is
  // neither reports 0.
  int type = node ? node->type() : graph ? graph->type() : 0;
  char const* kind = node ? "node" : graph ? "graph" : "destroyed";
  bool pin_owned = item->pinOwned();
  Vec2<float> pos = item->position();
  uint32_t flags = item->uiOperationFlags();
  std::string const& n = name;
  return Build([&] {
    VALUE h = rb_hash_new();
    rb_hash_aset(h, Key("kind"), Key(kind));
    rb_hash_aset(h, Key("type"), INT2NUM(type));
    rb_hash_aset(h, Key("name"), Utf8(n.data(), n.size()));
    rb_hash_aset(h, Key("destroyed"), Bool(destroyed));
    rb_hash_aset(h, Key("pin_owned"), Bool(pin_owned));
    rb_hash_aset(h, Key("graph_owner"), owner);
    rb_hash_aset(h, Key("pin_owner"), pin_owner);
    VALUE p = rb_ary_new_capa(2);
    rb_ary_push(p, DBL2NUM(pos.x));
    rb_ary_push(p, DBL2NUM(pos.y));
    rb_hash_aset(h, Key("position"), p);
    rb_hash_aset(h, Key("flags"), UINT2NUM(flags));
    return h;
  });
}

VALUE Attribute(VALUE, VALUE handle, VALUE attr) {
  ApiItem* item = ItemOf(handle);
  uint32_t ix = AttrIndexOf(item, attr);
  // Both an attribute the item does not have and one that cannot be captured give nil, so nil
  // alone does not tell which it was.
  if (ix == kInvalidIndex) return Qnil;
  Scene::Attribute a;
  if (!Scene::CaptureAttribute(item, ix, a)) return Qnil;
  Scene::Attribute const& value = a;
  return Build([&] { return AttributeValue(value); });
}

// The node on a pin (linked or pin-owned), without looking through link
// nodes; nil when empty.
VALUE Input(VALUE, VALUE handle, VALUE pin) {
  // NodeOf raises for a destroyed node or a graph, so nil from this method means that the pin is
  // missing or empty, not that the node has gone.
  ApiNode* node = NodeOf(handle);
  uint32_t ix = PinIndexOf(node, pin);
  if (ix == kInvalidIndex) return Qnil;
  return HandleOf(node->connectedNodeIx(ix));
}

// A pin's value as the engine reads it, by the pin's type; for a texture
// pin, the value of the colour or value node on it; nil for pins that hold
// no value.
VALUE PinValue(VALUE, VALUE handle, VALUE pin) {
  ApiNode* node = NodeOf(handle);
  uint32_t ix = PinIndexOf(node, pin);
  if (ix == kInvalidIndex) return Qnil;
  ApiPinInfo const* info = node->pinInfoIx(ix);
  if (!info) return Qnil;
  Scene::Attribute a;  // the value in attribute form, to share the conversion
  // A pin holds one value, so AttributeValue takes element 0 instead of building a list. A vector
  // still becomes an Array, since element 0 of a three-component type is itself [x, y, z].
  a.array = false;
  switch (info->mType) {
    case PT_BOOL:
      a.type = AT_BOOL;
      // Bools are kept in `ints` as 1 or 0; Element turns them back into true or false from the
      // type.
      a.ints = {node->getPinBoolIx(ix) ? 1 : 0};
      break;
    case PT_FLOAT: {
      // The pin is read as four floats whatever its size, and the dimension then picks the type
      // and how many are kept. With dimension 3, (0.5, 1, 2, 0) becomes [0.5, 1.0, 2.0]; with 0 or
      // 1 only x is kept and the result is a plain Float.
      uint32_t dim = info->mFloatInfo.mDimCount;
      Vec4<float> v = node->getPinFloat4Ix(ix);
      float all[4] = {v.x, v.y, v.z, v.w};
      a.type = dim <= 1 ? AT_FLOAT : dim == 2 ? AT_FLOAT2 : dim == 3 ? AT_FLOAT3 : AT_FLOAT4;
      a.floats.assign(all, all + Scene::Attribute::Components(a.type));
      break;
    }
    case PT_INT: {
      // The same cut as for floats: dimension 2 with (640, 480, 0, 0) gives [640, 480].
      uint32_t dim = info->mIntInfo.mDimCount;
      Vec4<int32_t> v = node->getPinInt4Ix(ix);
      int32_t all[4] = {v.x, v.y, v.z, v.w};
      a.type = dim <= 1 ? AT_INT : dim == 2 ? AT_INT2 : dim == 3 ? AT_INT3 : AT_INT4;
      a.ints.assign(all, all + Scene::Attribute::Components(a.type));
      break;
    }
    case PT_ENUM:
      // An enum pin is reported as its bare Integer, with no name for the choice.
      a.type = AT_INT;
      a.ints = {node->getPinIntIx(ix)};
      break;
    case PT_TRANSFORM: {
      Matrix<float> m = node->getPinMatrixIx(ix);
      a.type = AT_MATRIX;
      // Twelve floats are the 3x4 matrix in memory order, row by row, so the translation is found
      // at positions 3, 7 and 11.
      a.floats.assign(&m.m[0][0], &m.m[0][0] + 12);
      break;
    }
    case PT_STRING:
      a.type = AT_STRING;
      a.strings = {node->getPinStringIx(ix)};
      break;
    default: {
      // Pins of the types not handled above are read through the node on them. An empty pin, or a
      // node without this attribute, gives nil. The capture sets the type in `a`, so the
      // conversion below follows the node's attribute and not the pin's type.
      ApiNode* input = node->connectedNodeIx(ix);
      constexpr AttributeId kValue = 185;
      if (!input || input->attrIx(kValue) == kInvalidIndex) return Qnil;
      if (!Scene::CaptureAttribute(input, input->attrIx(kValue), a)) return Qnil;
    }
  }
  Scene::Attribute const& value = a;
  return Build([&] { return AttributeValue(value); });
}

VALUE RenderCalls(VALUE) {
  // The log is read in place and its lines are copied into Ruby Strings, so an Array already
  // returned does not change when ClearRenderCalls empties the log.
  std::vector<std::string> const& log = testing::renderCallLog();
  return Build([&] {
    VALUE out = rb_ary_new_capa(static_cast<long>(log.size()));
    for (size_t i = 0; i < log.size(); ++i) rb_ary_push(out, Utf8(log[i].data(), log[i].size()));
    return out;
  });
}

VALUE ClearRenderCalls(VALUE) {
  testing::clearRenderCallLog();
  return Qtrue;
}

VALUE RenderState(VALUE) { return INT2NUM(ApiRenderEngine::renderState()); }

VALUE RenderTarget(VALUE) { return HandleOf(ApiRenderEngine::getRenderTargetNode()); }

// True in both stages of an item's end: destroyed but still readable, and already freed. A number
// that was never a handle raises ArgumentError instead of counting as destroyed.
VALUE Destroyed(VALUE, VALUE handle) {
  ApiItem* item = ItemOf(handle);
  return Bool(IsGone(item) || testing::isDestroyed(item));
}

// How many destroyed items the engine keeps readable (testing.h).
VALUE KeepDestroyed(VALUE, VALUE count) {
  long n = Arg::Int(count);
  // Must come before the cast: as a size_t, -1 would turn into the largest possible count.
  if (n < 0) throw BadArgument("expected a count of 0 or more");
  testing::keepDestroyedItems(static_cast<size_t>(n));
  return Qtrue;
}

VALUE LiveItemCount(VALUE) { return ULL2NUM(testing::liveItemCount()); }

VALUE LastSceneError(VALUE) { return TextResult(testing::lastSceneError()); }

// ---------------------------------------------------------------- window

VALUE WindowExists(VALUE) { return Bool(ApiMainWindow::instance() != nullptr); }

VALUE WindowVisible(VALUE) {
  // The window queries use instance() and not fetchOrCreateInstance, which would create the window
  // and replace the registered close callback merely because a test looked.
  ApiMainWindow* window = ApiMainWindow::instance();
  return Bool(window && window->visible());
}

VALUE WindowDefaultGraph(VALUE) {
  ApiMainWindow* window = ApiMainWindow::instance();
  // nil stands for two cases, no window and a window without a default graph; WindowExists tells
  // them apart.
  return window ? HandleOf(window->defaultGraph()) : Qnil;
}

VALUE LayoutXml(VALUE) {
  ApiMainWindow* window = ApiMainWindow::instance();
  if (!window) return Qnil;
  return TextResult(window->projectWorkspace()->serializeLayout());
}

// The node graph editors: position, size and the graph each shows.
VALUE Editors(VALUE) {
  ApiMainWindow* window = ApiMainWindow::instance();
  // Without a window the answer is an empty Array, so callers can iterate over it directly, while
  // LayoutXml answers nil in that case.
  if (!window) return Build([] { return rb_ary_new(); });
  std::vector<ApiNodeGraphEditor*> editors = window->projectWorkspace()->getNodeGraphEditors();
  std::vector<VALUE> graphs;
  // The handles are made outside the protected body for the same reason as in HandleList.
  // graphs[i] belongs to editors[i], so both lists must keep the same order and length. An editor
  // without a content graph gets nil.
  for (ApiNodeGraphEditor* e : editors) graphs.push_back(HandleOf(e->contentGraph()));
  std::vector<ApiNodeGraphEditor*> const& list = editors;
  return Build([&] {
    VALUE out = rb_ary_new_capa(static_cast<long>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      VALUE h = rb_hash_new();
      rb_hash_aset(h, Key("x"), INT2NUM(list[i]->xPosition()));
      rb_hash_aset(h, Key("y"), INT2NUM(list[i]->yPosition()));
      rb_hash_aset(h, Key("width"), INT2NUM(list[i]->width()));
      rb_hash_aset(h, Key("height"), INT2NUM(list[i]->height()));
      rb_hash_aset(h, Key("graph"), graphs[i]);
      rb_ary_push(out, h);
    }
    return out;
  });
}

VALUE CloseWindow(VALUE) { return Bool(testing::simulateUserCloseWindow()); }

VALUE HideWindow(VALUE) { return Bool(testing::simulateHideWindow()); }

VALUE ChangeLayout(VALUE, VALUE xml) {
  std::string text = Arg::Text(xml);
  return Bool(testing::simulateUserLayoutChange(text.c_str()));
}

VALUE CloseEditorPane(VALUE) { return Bool(testing::simulateEditorPaneClosed()); }

// ---------------------------------------------------------------- act

bool IsFloatList(VALUE v, long n) {
  // The type test must come first, as RARRAY_LEN is valid only for an Array. The length must match
  // exactly. Despite the name, Integers pass too, so [1, 2.5] is a float list of 2.
  if (!RB_TYPE_P(v, T_ARRAY) || RARRAY_LEN(v) != n) return false;
  for (long i = 0; i < n; ++i) {
    VALUE e = rb_ary_entry(v, i);
    if (!RB_FLOAT_TYPE_P(e) && !Arg::IsInteger(e)) return false;
  }
  return true;
}

// Stricter than IsFloatList: one Float among the elements is enough to fail, so [1, 2.0] is not an
// int list.
bool IsIntList(VALUE v, long n) {
  if (!RB_TYPE_P(v, T_ARRAY) || RARRAY_LEN(v) != n) return false;
  for (long i = 0; i < n; ++i)
    if (!Arg::IsInteger(rb_ary_entry(v, i))) return false;
  return true;
}

float Component(VALUE v, long i) { return static_cast<float>(Arg::Double(rb_ary_entry(v, i))); }

// true/false -> bool, Integer -> int, Float -> float, [x, y] or [x, y, z]
// -> a vector (of ints when every element is an Integer and the pin takes
// two ints).
VALUE SetPin(VALUE, VALUE handle, VALUE pin, VALUE value) {
  ApiNode* node = NodeOf(handle);
  PinId id = PinIdOf(node, pin);
  // Compared with Qtrue and Qfalse instead of tested for truth, because in Ruby 0 is true as well.
  // nil matches none of the cases and ends in the ArgumentError below.
  if (value == Qtrue || value == Qfalse) return Bool(testing::simulateUserSetPinValue(node, id, value == Qtrue));
  if (Arg::IsInteger(value)) {
    // The C++ type of the argument selects the setter overload, so an Integer meant for a float
    // pin is converted here: 2 is sent as 2.0f. On any other pin it goes as an int, and a number
    // outside 32 bits raises RangeError.
    if (node->pinType(id) == PT_FLOAT)
      return Bool(testing::simulateUserSetPinValue(node, id, static_cast<float>(Arg::Double(value))));
    return Bool(testing::simulateUserSetPinValue(node, id, static_cast<int32_t>(Arg::Int(value))));
  }
  if (RB_FLOAT_TYPE_P(value))
    return Bool(testing::simulateUserSetPinValue(node, id, static_cast<float>(Arg::Double(value))));
  // Must stand before the float test, which would accept two Integers as well. [3, 4] becomes a
  // Vec2 of ints, except on a float pin, where it falls through and is sent as (3.0, 4.0). Lists
  // of three are sent as floats in every case.
  if (IsIntList(value, 2) && node->pinType(id) != PT_FLOAT)
    return Bool(testing::simulateUserSetPinValue(
        node, id, Vec2<int32_t>{Arg::Int(rb_ary_entry(value, 0)), Arg::Int(rb_ary_entry(value, 1))}));
  if (IsFloatList(value, 2))
    return Bool(testing::simulateUserSetPinValue(node, id, Vec2<float>{Component(value, 0), Component(value, 1)}));
  if (IsFloatList(value, 3))
    return Bool(testing::simulateUserSetPinValue(
        node, id, Vec3<float>{Component(value, 0), Component(value, 1), Component(value, 2)}));
  throw BadArgument("a pin value is true, false, an Integer, a Float or an Array of 2 or 3 numbers");
}

VALUE SetAttribute(VALUE, VALUE handle, VALUE attr, VALUE value) {
  ApiItem* item = ItemOf(handle);
  AttributeId id = AttrIdOf(item, attr);
  // Unlike SetPin, this never looks at the attribute's own type: the Ruby value alone picks the
  // overload. An Integer is sent as an int even to a float attribute, so a test has to write 1.0
  // to send a float.
  if (value == Qtrue || value == Qfalse) return Bool(testing::simulateUserSetAttribute(item, id, value == Qtrue));
  if (Arg::IsInteger(value))
    return Bool(testing::simulateUserSetAttribute(item, id, static_cast<int32_t>(Arg::Int(value))));
  if (RB_FLOAT_TYPE_P(value))
    return Bool(testing::simulateUserSetAttribute(item, id, static_cast<float>(Arg::Double(value))));
  if (IsFloatList(value, 3))
    return Bool(testing::simulateUserSetAttribute(
        item, id, Vec3<float>{Component(value, 0), Component(value, 1), Component(value, 2)}));
  if (RB_TYPE_P(value, T_STRING)) {
    std::string text = Arg::Text(value);
    return Bool(testing::simulateUserSetAttribute(item, id, text.c_str()));
  }
  throw BadArgument("an attribute value is true, false, an Integer, a Float, a String or an Array of 3 numbers");
}

VALUE Rename(VALUE, VALUE handle, VALUE name) {
  ApiItem* item = ItemOf(handle);
  std::string text = Arg::Text(name);
  return Bool(testing::simulateUserRename(item, text.c_str()));
}

// Deleting does not withdraw the handle from the probe's set, so a test can go on to ask Destroyed
// about the same Integer.
VALUE Delete(VALUE, VALUE handle) { return Bool(testing::simulateUserDelete(ItemOf(handle))); }

VALUE DeliverEvents(VALUE) {
  testing::deliverPendingEvents();
  return Qtrue;
}

// ---------------------------------------------------------------- failures

// nil turns the switch off.
VALUE FailSharedStart(VALUE, VALUE text) {
  // nil has to be caught before Arg::Text, which would raise TypeError for it.
  if (NIL_P(text)) {
    testing::failSharedStart(nullptr);
    return Qtrue;
  }
  std::string message = Arg::Text(text);
  testing::failSharedStart(message.c_str());
  return Qtrue;
}

VALUE FailNodeCreation(VALUE, VALUE type, VALUE fail) {
  // Arg::Flag follows Ruby truth: only false and nil turn the switch off, and 0 turns it on. The
  // other failure switches that take a flag read it the same way.
  testing::failNodeCreation(Arg::Int(type), Arg::Flag(fail));
  return Qtrue;
}

VALUE FailImport(VALUE, VALUE fail) {
  testing::failImport(Arg::Flag(fail));
  return Qtrue;
}

VALUE FailSetRenderTarget(VALUE, VALUE fail) {
  testing::failSetRenderTarget(Arg::Flag(fail));
  return Qtrue;
}

VALUE FailRootGraphCreation(VALUE, VALUE fail) {
  testing::failRootGraphCreation(Arg::Flag(fail));
  return Qtrue;
}

VALUE ResetFailures(VALUE) {
  testing::resetFailureSwitches();
  return Qtrue;
}

}  // namespace

// Each Define takes the Ruby arity from the C++ signature, less the leading self: SceneText(VALUE)
// takes no arguments and SetPin takes three. Changing a function's parameters therefore changes
// the Ruby method, and a call with the wrong count raises ArgumentError before the function runs.
void Init() {
  VALUE klass = rb_define_class("VorluxProbe", rb_cObject);
  // inspect
  Define<&SceneText>(klass, "scene_text");
  Define<&SceneData>(klass, "scene");
  Define<&ImportScene>(klass, "import_scene");
  Define<&ImportFile>(klass, "import_file");
  Define<&ResetProject>(klass, "reset_project");
  Define<&Root>(klass, "root");
  Define<&ProjectSettings>(klass, "project_settings");
  Define<&Nodes>(klass, "nodes");
  Define<&OwnedItems>(klass, "owned_items");
  Define<&Describe>(klass, "describe");
  Define<&Attribute>(klass, "attribute");
  Define<&Input>(klass, "input");
  Define<&PinValue>(klass, "pin");
  Define<&RenderCalls>(klass, "render_calls");
  Define<&ClearRenderCalls>(klass, "clear_render_calls");
  Define<&RenderState>(klass, "render_state");
  Define<&RenderTarget>(klass, "render_target");
  Define<&Destroyed>(klass, "destroyed?");
  Define<&KeepDestroyed>(klass, "keep_destroyed");
  Define<&LiveItemCount>(klass, "live_item_count");
  Define<&LastSceneError>(klass, "last_scene_error");
  InitPicture(klass);
  InitMeter(klass);
  // window
  Define<&WindowExists>(klass, "window?");
  Define<&WindowVisible>(klass, "window_visible?");
  Define<&WindowDefaultGraph>(klass, "window_default_graph");
  Define<&LayoutXml>(klass, "layout_xml");
  Define<&Editors>(klass, "editors");
  Define<&CloseWindow>(klass, "close_window");
  Define<&HideWindow>(klass, "hide_window");
  Define<&ChangeLayout>(klass, "change_layout");
  Define<&CloseEditorPane>(klass, "close_editor_pane");
  // act
  Define<&SetPin>(klass, "set_pin");
  Define<&SetAttribute>(klass, "set_attribute");
  Define<&Rename>(klass, "rename");
  Define<&Delete>(klass, "delete");
  Define<&DeliverEvents>(klass, "deliver_events");
  // failures
  Define<&FailSharedStart>(klass, "fail_shared_start");
  Define<&FailNodeCreation>(klass, "fail_node_creation");
  Define<&FailImport>(klass, "fail_import");
  Define<&FailSetRenderTarget>(klass, "fail_set_render_target");
  Define<&FailRootGraphCreation>(klass, "fail_root_graph_creation");
  Define<&ResetFailures>(klass, "reset_failures");
}

}  // namespace VorluxProbe

#pragma GCC visibility pop

// Ruby's require looks this symbol up by the library's file name, so it needs C linkage and
// default visibility, and its name must change together with the file's.
extern "C" __attribute__((visibility("default"))) void Init_vorlux_probe() {
  // Must stay first: with a mismatched Ruby the value layout may differ, and raising here leaves
  // the VorluxProbe class undefined.
  VorluxProbe::RequireBuiltForInterpreter();
  VorluxProbe::Init();
}
