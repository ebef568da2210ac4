// Items and nodes: the common base of everything in a node graph
// (ApiItem), nodes with typed pins (ApiNode), result lists and the
// information blocks the engine's node-type table describes them with.
//
// Every item is owned by the engine. Callers hold raw pointers and end an
// item only with destroy(). A destroyed item is unlinked everywhere and never
// handed out again; its memory stays readable until the engine shuts down, so
// comparing a stale pointer is safe, and every call on it is a no-op that
// returns null, false, zero or "".
#pragma once

#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

class ApiItem;
class ApiNode;
class ApiNodeGraph;
class ApiRootNodeGraph;

namespace detail {
struct ItemImpl;
struct Access;
}  // namespace detail

using ApiItemArray = ApiArray<ApiItem*>;
using ApiNodeArray = ApiArray<ApiNode*>;

// Number ranges of a float pin, per component (up to 4).
struct ApiFloatPinInfo {
  uint32_t mDimCount;  // number of components, 1..4
  Vec4<float> mDefaultValue;
  Vec4<float> mMinValue;
  Vec4<float> mMaxValue;
  Vec4<float> mSliderMinValue;
  Vec4<float> mSliderMaxValue;
};

// Number ranges of an int or enumeration pin, per component (up to 4).
struct ApiIntPinInfo {
  uint32_t mDimCount;
  Vec4<int32_t> mDefaultValue;
  Vec4<int32_t> mMinValue;
  Vec4<int32_t> mMaxValue;
  Vec4<int32_t> mSliderMinValue;
  Vec4<int32_t> mSliderMaxValue;
};

struct ApiEnumChoice {
  char const* mLabel;
  int32_t mValue;
};

struct ApiEnumPinInfo {
  std::vector<ApiEnumChoice> mChoices;  // in the engine's order; may be empty
  int32_t mDefaultValue;
};

struct ApiTransformPinInfo {
  uint32_t mDimCount;  // 2 for texture (UV) transforms, 3 for object transforms
};

struct ApiBoolPinInfo {
  bool mDefaultValue;
};

struct ApiStringPinInfo {
  char const* mDefaultValue;
};

// Everything the engine knows about one pin of a node. The texts stay valid
// as long as the pin exists (dynamic pins own theirs; table pins are static).
struct ApiPinInfo {
  PinId mId;  // kPinUnknown for dynamic pins
  PinType mType;
  char const* mName;   // unique per node; what pinId(name) finds
  char const* mLabel;  // display label
  char const* mDescription;
  NodeType mDefaultNodeType;  // what configureEmptyPins puts there; 0 = none
  ApiBoolPinInfo mBoolInfo;
  ApiFloatPinInfo mFloatInfo;
  ApiIntPinInfo mIntInfo;
  ApiEnumPinInfo mEnumInfo;
  ApiTransformPinInfo mTransformInfo;
  ApiStringPinInfo mStringInfo;
};

// Default of an attribute; the member that matches the attribute type holds
// it (ints for 1..5 with bools as 0/1, floats for 6..9, text for 10/11,
// matrix for 13, the byte in mInt.x for 12). For arrays it is the default of
// one element; an array attribute starts empty.
struct ApiAttributeDefault {
  Vec4<int32_t> mInt;
  Vec4<float> mFloat;
  char const* mString;
  Matrix<float> mMatrix;
};

struct ApiAttributeInfo {
  AttributeId mId;
  AttributeType mType;
  bool mIsArray;
  char const* mName;  // unique per node; what attrId(name) finds
  char const* mDescription;
  ApiAttributeDefault mDefault;
};

// What the engine knows about a node type.
struct ApiNodeInfo {
  NodeType mType;
  char const* mTypeName;     // the ApiInfo name, e.g. "VORLUX_MESH"
  char const* mDefaultName;  // the name a new node of this type gets
  char const* mDescription;
  PinType mOutType;  // what kind of pin it can be linked to
  bool mIsLinker;    // type >= kFirstLinkerNodeType
};

// Common base of nodes and graphs.
class ApiItem {
 public:
  ApiItem(ApiItem const&) = delete;
  ApiItem& operator=(ApiItem const&) = delete;

  // Destroys the item: unlinks it from every pin that uses it, destroys its
  // pin-owned nodes (and, for a graph, every item it owns), queues
  // ITEM_DELETE. The pointer is never handed out again.
  void destroy();

  // Commits pending (unevaluated) attribute and pin writes; runs what the
  // node type does on evaluation (dynamic pins, file loading). True when
  // something was committed or the item is alive.
  bool evaluate();

  // --- identity, kind and ownership
  char const* name() const;
  void setName(char const* name);
  Vec2<float> position() const;
  void setPosition(Vec2<float> const& position);
  uint32_t uiOperationFlags() const;
  void setUIOperationFlags(uint32_t flags);
  void select();
  bool isSelected() const;

  bool isNode() const;
  bool isGraph() const;
  bool isRootGraph() const;
  ApiNode* toNode();
  ApiNode const* toNode() const;
  ApiNodeGraph* toGraph();
  ApiNodeGraph const* toGraph() const;
  ApiRootNodeGraph* toRootGraph();
  ApiRootNodeGraph const* toRootGraph() const;

  // Graph that owns this free item; null for a pin-owned node and a root graph.
  ApiNodeGraph* graphOwner() const;
  // Root graph this item lives in (itself for a root graph).
  ApiRootNodeGraph* rootGraph() const;
  // True for a node made by createInternal (the internal node of a pin).
  bool pinOwned() const;
  // For a pin-owned node: the node and the pin index that own it.
  ApiNode* pinOwnerNode() const;
  uint32_t pinOwnerIx() const;

  // --- attributes by index (0..attrCount()-1)
  uint32_t attrCount() const;
  AttributeId attrIdIx(uint32_t index) const;
  char const* attrNameIx(uint32_t index) const;
  AttributeType attrTypeIx(uint32_t index) const;
  ApiAttributeInfo const* attrInfoIx(uint32_t index) const;
  // Number of elements of the attribute (1 for a single value).
  size_t attrSizeIx(uint32_t index) const;

  // --- attributes by id and name
  bool hasAttr(AttributeId id) const;
  bool hasAttr(char const* name) const;
  AttributeId attrId(char const* name) const;  // kAttrUnknown if none
  uint32_t attrIx(AttributeId id) const;       // kInvalidIndex if none
  char const* attrName(AttributeId id) const;
  AttributeType attrType(AttributeId id) const;
  ApiAttributeInfo const* attrInfo(AttributeId id) const;
  size_t attrSize(AttributeId id) const;

  // Single-value getters. Unknown ids give the zero value; use get(id, out)
  // to tell a failed read apart. On an array attribute they read element 0.
  bool getBool(AttributeId id) const;
  int32_t getInt(AttributeId id) const;
  Vec2<int32_t> getInt2(AttributeId id) const;
  Vec3<int32_t> getInt3(AttributeId id) const;
  Vec4<int32_t> getInt4(AttributeId id) const;
  float getFloat(AttributeId id) const;
  Vec2<float> getFloat2(AttributeId id) const;
  Vec3<float> getFloat3(AttributeId id) const;
  Vec4<float> getFloat4(AttributeId id) const;
  char const* getString(AttributeId id) const;  // "" if none; valid until the next write
  Matrix<float> getMatrix(AttributeId id) const;

  bool getBoolIx(uint32_t index) const;
  int32_t getIntIx(uint32_t index) const;
  Vec2<int32_t> getInt2Ix(uint32_t index) const;
  Vec3<int32_t> getInt3Ix(uint32_t index) const;
  Vec4<int32_t> getInt4Ix(uint32_t index) const;
  float getFloatIx(uint32_t index) const;
  Vec2<float> getFloat2Ix(uint32_t index) const;
  Vec3<float> getFloat3Ix(uint32_t index) const;
  Vec4<float> getFloat4Ix(uint32_t index) const;
  char const* getStringIx(uint32_t index) const;
  Matrix<float> getMatrixIx(uint32_t index) const;

  // Getters that report success: false (and out untouched) for an unknown id
  // or an attribute whose kind does not convert (text vs numbers vs matrix).
  bool get(AttributeId id, bool& out) const;
  bool get(AttributeId id, int32_t& out) const;
  bool get(AttributeId id, Vec2<int32_t>& out) const;
  bool get(AttributeId id, Vec3<int32_t>& out) const;
  bool get(AttributeId id, Vec4<int32_t>& out) const;
  bool get(AttributeId id, float& out) const;
  bool get(AttributeId id, Vec2<float>& out) const;
  bool get(AttributeId id, Vec3<float>& out) const;
  bool get(AttributeId id, Vec4<float>& out) const;
  bool get(AttributeId id, char const*& out) const;
  bool get(AttributeId id, std::string& out) const;
  bool get(AttributeId id, Matrix<float>& out) const;

  // Whole arrays (a single value reads as a one-element array).
  ApiArray<bool> getBoolArray(AttributeId id) const;
  ApiArray<int32_t> getIntArray(AttributeId id) const;
  ApiArray<Vec2<int32_t>> getInt2Array(AttributeId id) const;
  ApiArray<Vec3<int32_t>> getInt3Array(AttributeId id) const;
  ApiArray<Vec4<int32_t>> getInt4Array(AttributeId id) const;
  ApiArray<float> getFloatArray(AttributeId id) const;
  ApiArray<Vec2<float>> getFloat2Array(AttributeId id) const;
  ApiArray<Vec3<float>> getFloat3Array(AttributeId id) const;
  ApiArray<Vec4<float>> getFloat4Array(AttributeId id) const;
  ApiArray<std::string> getStringArray(AttributeId id) const;
  ApiArray<Matrix<float>> getMatrixArray(AttributeId id) const;
  ApiArray<unsigned char> getByteArray(AttributeId id) const;

  // Single-value setters. evaluate = false leaves the write pending until
  // evaluate(); readers see pending values at once. Writes on unknown ids,
  // or of a kind that does not convert, are refused (false) and change
  // nothing. Numbers convert between bool, int and float; a value with fewer
  // components than the attribute sets the first ones (a scalar fills all).
  bool set(AttributeId id, bool value, bool evaluate = true);
  bool set(AttributeId id, int32_t value, bool evaluate = true);
  bool set(AttributeId id, Vec2<int32_t> const& value, bool evaluate = true);
  bool set(AttributeId id, Vec3<int32_t> const& value, bool evaluate = true);
  bool set(AttributeId id, Vec4<int32_t> const& value, bool evaluate = true);
  bool set(AttributeId id, float value, bool evaluate = true);
  bool set(AttributeId id, double value, bool evaluate = true);
  bool set(AttributeId id, Vec2<float> const& value, bool evaluate = true);
  bool set(AttributeId id, Vec3<float> const& value, bool evaluate = true);
  bool set(AttributeId id, Vec4<float> const& value, bool evaluate = true);
  bool set(AttributeId id, char const* value, bool evaluate = true);
  bool set(AttributeId id, std::string const& value, bool evaluate = true);
  bool set(AttributeId id, Matrix<float> const& value, bool evaluate = true);

  bool setIx(uint32_t index, bool value, bool evaluate = true);
  bool setIx(uint32_t index, int32_t value, bool evaluate = true);
  bool setIx(uint32_t index, Vec2<int32_t> const& value, bool evaluate = true);
  bool setIx(uint32_t index, Vec3<int32_t> const& value, bool evaluate = true);
  bool setIx(uint32_t index, Vec4<int32_t> const& value, bool evaluate = true);
  bool setIx(uint32_t index, float value, bool evaluate = true);
  bool setIx(uint32_t index, double value, bool evaluate = true);
  bool setIx(uint32_t index, Vec2<float> const& value, bool evaluate = true);
  bool setIx(uint32_t index, Vec3<float> const& value, bool evaluate = true);
  bool setIx(uint32_t index, Vec4<float> const& value, bool evaluate = true);
  bool setIx(uint32_t index, char const* value, bool evaluate = true);
  bool setIx(uint32_t index, std::string const& value, bool evaluate = true);
  bool setIx(uint32_t index, Matrix<float> const& value, bool evaluate = true);

  // Array setters. The pointer forms copy the elements once; the vector
  // forms take the storage over (no copy). The element type must match the
  // attribute type exactly (ints for 2, Vec3<float> for 8, ...).
  bool setArray(AttributeId id, bool const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, int32_t const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec2<int32_t> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec3<int32_t> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec4<int32_t> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, float const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec2<float> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec3<float> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Vec4<float> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, char const* const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, Matrix<float> const* values, size_t count, bool evaluate = true);
  bool setArray(AttributeId id, unsigned char const* values, size_t count, bool evaluate = true);

  bool setArray(AttributeId id, std::vector<bool>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<int32_t>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec2<int32_t>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec3<int32_t>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec4<int32_t>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<float>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec2<float>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec3<float>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Vec4<float>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<std::string>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<Matrix<float>>&& values, bool evaluate = true);
  bool setArray(AttributeId id, std::vector<unsigned char>&& values, bool evaluate = true);

 protected:
  ApiItem();
  ~ApiItem();

 private:
  friend struct detail::Access;
  detail::ItemImpl* mImpl;
};

class ApiNode : public ApiItem {
 public:
  // Creates a free node of `type` in `graph`. Null for type 0, unknown
  // types, a null or destroyed graph. configurePins: give empty pins their
  // default inputs at once (as configureEmptyPins).
  static ApiNode* create(NodeType type, ApiNodeGraph* graph, bool configurePins = true);

  // Creates a pin-owned node of `type` as the input of pin `pinId`,
  // replacing (and destroying, if pin-owned) whatever was there. Null for
  // type 0, unknown types or pins.
  ApiNode* createInternal(PinId pinId, NodeType type, bool configurePins = true, bool evaluate = true);
  ApiNode* createInternal(char const* pinName, NodeType type, bool configurePins = true, bool evaluate = true);
  ApiNode* createInternalIx(uint32_t pinIx, NodeType type, bool configurePins = true, bool evaluate = true);

  NodeType type() const;
  ApiNodeInfo const* info() const;  // never null for a live node
  PinType outType() const;

  // --- pins
  uint32_t pinCount() const;
  bool hasPin(PinId id) const;
  bool hasPin(char const* name) const;
  PinId pinId(char const* name) const;  // kPinUnknown if none
  uint32_t pinIx(PinId id) const;       // kInvalidIndex if none
  uint32_t pinIx(char const* name) const;
  PinId pinIdIx(uint32_t index) const;
  char const* pinName(PinId id) const;
  char const* pinNameIx(uint32_t index) const;
  char const* pinLabelIx(uint32_t index) const;
  PinType pinType(PinId id) const;
  PinType pinTypeIx(uint32_t index) const;
  ApiPinInfo const* pinInfo(PinId id) const;  // null if none
  ApiPinInfo const* pinInfoIx(uint32_t index) const;

  // --- links
  // Links a free node to the pin (replacing the previous input; a pin-owned
  // previous input is destroyed). null unlinks. Refused (false) for a
  // pin-owned or destroyed source, a source in another root graph, a link
  // to itself, and a link that would close a cycle (checked whatever
  // doCycleCheck says: a cyclic graph would make every walk endless).
  bool connectTo(PinId pinId, ApiNode* source, bool evaluate = true, bool doCycleCheck = false);
  bool connectTo(char const* pinName, ApiNode* source, bool evaluate = true, bool doCycleCheck = false);
  bool connectToIx(uint32_t pinIx, ApiNode* source, bool evaluate = true, bool doCycleCheck = false);

  // The node directly on the pin (linked or pin-owned), without looking
  // through linker nodes.
  ApiNode* connectedNode(PinId pinId) const;
  ApiNode* connectedNode(char const* pinName) const;
  ApiNode* connectedNodeIx(uint32_t pinIx) const;
  // The node feeding the pin, looking through linker nodes (type >= 30001)
  // to the node on their first pin.
  ApiNode* inputNode(PinId pinId) const;
  ApiNode* inputNode(char const* pinName) const;
  ApiNode* inputNodeIx(uint32_t pinIx) const;
  // True when the pin holds a free node (a link, not an internal node).
  bool isLinked(PinId pinId) const;
  bool isLinkedIx(uint32_t pinIx) const;

  // One entry per link that uses this node, in creation order of the links:
  // the destination node and the name of its pin.
  void destinationNodes(ApiNodeArray& nodes, ApiArray<std::string>& pinNames) const;
  void destinationNodes(ApiNodeArray& nodes) const;

  // Copies `source` (with its own inputs, internal ones as internal) into
  // the pin as a new pin-owned node. Free inputs of the source in this
  // node's root graph stay linked (those of another root graph are copied
  // too). Null, and the pin unchanged, when the copy would reach this node
  // through those links (a cycle).
  ApiNode* copyFrom(PinId pinId, ApiNode const* source, bool evaluate = true);
  ApiNode* copyFromIx(uint32_t pinIx, ApiNode const* source, bool evaluate = true);

  // Gives every empty pin its default input (the pin info's
  // mDefaultNodeType); pins without one (geometry, for example) stay empty.
  void configureEmptyPins();

  // --- pin values. A value pin is backed by a pin-owned value node; a write
  // creates one when the pin is empty or holds a node of another kind (a
  // linked node is unlinked), then writes its value. A matrix written to a
  // transform pin goes into the pin's own transform node of any kind (2D,
  // 3D, UV, value). evaluate = false keeps the write pending.
  bool setPinValue(PinId pinId, bool value, bool evaluate = true);
  bool setPinValue(PinId pinId, int32_t value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec2<int32_t> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec3<int32_t> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec4<int32_t> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, float value, bool evaluate = true);
  bool setPinValue(PinId pinId, double value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec2<float> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec3<float> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, Vec4<float> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, Matrix<float> const& value, bool evaluate = true);
  bool setPinValue(PinId pinId, char const* value, bool evaluate = true);

  bool setPinValueIx(uint32_t pinIx, bool value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, int32_t value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec2<int32_t> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec3<int32_t> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec4<int32_t> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, float value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, double value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec2<float> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec3<float> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Vec4<float> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, Matrix<float> const& value, bool evaluate = true);
  bool setPinValueIx(uint32_t pinIx, char const* value, bool evaluate = true);

  // Pin value reads: the value of the node feeding the pin (a value node's
  // value; a node that computes a value, like a sun direction, gives that).
  // An empty pin (or one fed by a node without a value) reads as the pin's
  // default. A value pin the node does not have reads as the node's own
  // attribute of that id when there is one, else zero.
  bool getPinBool(PinId pinId) const;
  int32_t getPinInt(PinId pinId) const;
  Vec2<int32_t> getPinInt2(PinId pinId) const;
  Vec3<int32_t> getPinInt3(PinId pinId) const;
  Vec4<int32_t> getPinInt4(PinId pinId) const;
  float getPinFloat(PinId pinId) const;
  Vec2<float> getPinFloat2(PinId pinId) const;
  Vec3<float> getPinFloat3(PinId pinId) const;
  Vec4<float> getPinFloat4(PinId pinId) const;
  Matrix<float> getPinMatrix(PinId pinId) const;
  char const* getPinString(PinId pinId) const;

  bool getPinBoolIx(uint32_t pinIx) const;
  int32_t getPinIntIx(uint32_t pinIx) const;
  Vec2<int32_t> getPinInt2Ix(uint32_t pinIx) const;
  Vec3<int32_t> getPinInt3Ix(uint32_t pinIx) const;
  Vec4<int32_t> getPinInt4Ix(uint32_t pinIx) const;
  float getPinFloatIx(uint32_t pinIx) const;
  Vec2<float> getPinFloat2Ix(uint32_t pinIx) const;
  Vec3<float> getPinFloat3Ix(uint32_t pinIx) const;
  Vec4<float> getPinFloat4Ix(uint32_t pinIx) const;
  Matrix<float> getPinMatrixIx(uint32_t pinIx) const;
  char const* getPinStringIx(uint32_t pinIx) const;

 protected:
  ApiNode();
  ~ApiNode();
};

}  // namespace Vorlux
