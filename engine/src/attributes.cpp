// Attributes of items: lookups by index, id and name, typed reads and
// writes (single values and whole arrays), and the commit of pending
// writes by evaluate().
#include <algorithm>
#include <cstring>

#include "array_write_meter.h"
#include "engine_state.h"
#include "item_impl.h"
#include "storage.h"

namespace Vorlux {
namespace detail {

void ItemImpl::markDirty(AttributeId id) {
  if (!dirtyOverflow) {
    for (AttributeId& slot : dirtyFirst) {
      if (slot == id) return;
      if (slot == kAttrUnknown) {
        slot = id;
        return;
      }
    }
    // Past the few kept inline: the whole list moves to dirtyMore, which
    // keeps its storage from one evaluation to the next (a mesh writes its
    // nine arrays before each evaluation).
    dirtyMore.assign(std::begin(dirtyFirst), std::end(dirtyFirst));
    for (AttributeId& slot : dirtyFirst) slot = kAttrUnknown;
    dirtyOverflow = true;
    dirtyMore.push_back(id);
    return;
  }
  if (std::find(dirtyMore.begin(), dirtyMore.end(), id) == dirtyMore.end()) dirtyMore.push_back(id);
}

void ItemImpl::clearDirty() {
  for (AttributeId& slot : dirtyFirst) slot = kAttrUnknown;
  dirtyMore.clear();
  dirtyOverflow = false;
}

void Evaluate(ItemImpl* item) {
  if (!item || item->destroyed) return;
  // The pending list is taken first: what the evaluation writes is pending
  // anew. A few ids are copied; a longer list's storage is lent and goes
  // back to the item afterwards, so that a node written over and over
  // allocates nothing per write.
  AttributeId few[ItemImpl::kInlineDirty];
  std::vector<AttributeId> many;
  ChangedIds changed;
  if (item->dirtyOverflow) {
    many.swap(item->dirtyMore);
    item->dirtyOverflow = false;
    changed = ChangedIds{many.data(), many.size()};
  } else {
    size_t n = 0;
    for (AttributeId& slot : item->dirtyFirst) {
      if (slot == kAttrUnknown) break;
      few[n++] = slot;
      slot = kAttrUnknown;
    }
    changed = ChangedIds{few, n};
  }
  if (item->isNode() && item->def && EvaluatesSomething(*item->def)) RunTypeEvaluation(item, changed);
  // Nobody observes most items: the events would be dropped one by one.
  if (item->observations != 0) {
    for (AttributeId id : changed)
      QueueEvent(ApiChangeManager::ChangeEvent::ITEM_VALUE_CHANGED, item, nullptr, kInvalidIndex, kInvalidIndex, id);
  }
  // An internal node is part of its owner: a value change in it is a value
  // change of every node up the chain of pin owners (the sun's place and
  // time are values of the sun-direction node that holds them).
  if (!changed.empty()) {
    for (ItemImpl* owner = item->ownerNode(); owner; owner = owner->ownerNode())
      QueueEvent(ApiChangeManager::ChangeEvent::ITEM_VALUE_CHANGED, owner);
  }
  if (!item->dirtyOverflow && item->dirtyMore.capacity() == 0 && many.capacity() != 0) {
    many.clear();
    item->dirtyMore.swap(many);
  }
}

void AttributeWritten(ItemImpl* item, AttributeId id, bool evaluate) {
  item->markDirty(id);
  if (evaluate) Evaluate(item);
}

// Replaces the whole storage of an attribute. A refusal comes before the move, so `values` and the
// item stay as they were. The element count is not checked here; SetVector() does that with
// FitsShape() before calling.
bool SetStorage(ItemImpl* item, AttributeId id, ValueStorage&& values, bool evaluate) {
  AttributeValue* a = item ? item->findAttr(id) : nullptr;
  if (!a) return false;
  // Compares which vector type the variant holds, not its contents. The later reads choose their
  // access by mType, so storage of another element type must not get in.
  if (values.index() != EmptyStorageFor(a->info->mType).index()) return false;
  a->values = std::move(values);
  AttributeWritten(item, id, evaluate);
  return true;
}

}  // namespace detail

using detail::AttributeValue;
using detail::ItemImpl;
using detail::Live;
using detail::Num;

namespace {

// Gives null both for an item that is not live and for an index past the end. The pointer leads
// into d->attrs and holds only as long as that vector is not resized.
AttributeValue const* AttrAt(ApiItem const* item, uint32_t index) {
  ItemImpl* d = Live(item);
  return d && index < d->attrs.size() ? &d->attrs[index] : nullptr;
}

AttributeValue const* AttrById(ApiItem const* item, AttributeId id) {
  ItemImpl* d = Live(item);
  return d ? d->findAttr(id) : nullptr;
}

// Declared without a body on purpose of the specializations below: a type that lacks one fails to
// build instead of converting in some default way.
template <typename T>
T FromNum(Num const& n);
template <>
bool FromNum<bool>(Num const& n) {
  // Any non-zero number counts as true, so 2 and -1 both do.
  return n.v[0] != 0;
}
template <>
int32_t FromNum<int32_t>(Num const& n) {
  // The cast drops a fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2. The integer vectors
  // below convert each component the same way.
  return int32_t(n.v[0]);
}
template <>
float FromNum<float>(Num const& n) {
  return float(n.v[0]);
}
template <>
Vec2<int32_t> FromNum<Vec2<int32_t>>(Num const& n) {
  return {int32_t(n.v[0]), int32_t(n.v[1])};
}
template <>
Vec3<int32_t> FromNum<Vec3<int32_t>>(Num const& n) {
  return {int32_t(n.v[0]), int32_t(n.v[1]), int32_t(n.v[2])};
}
template <>
Vec4<int32_t> FromNum<Vec4<int32_t>>(Num const& n) {
  return {int32_t(n.v[0]), int32_t(n.v[1]), int32_t(n.v[2]), int32_t(n.v[3])};
}
template <>
Vec2<float> FromNum<Vec2<float>>(Num const& n) {
  return {float(n.v[0]), float(n.v[1])};
}
template <>
Vec3<float> FromNum<Vec3<float>>(Num const& n) {
  return {float(n.v[0]), float(n.v[1]), float(n.v[2])};
}
template <>
Vec4<float> FromNum<Vec4<float>>(Num const& n) {
  return {float(n.v[0]), float(n.v[1]), float(n.v[2]), float(n.v[3])};
}

// Reads element 0, so an array attribute answers with its first element. `out` is written only on
// success, and a caller's preset default survives a false return.
template <typename T>
bool GetNum(AttributeValue const* a, T& out) {
  Num n;
  if (!a || !detail::ReadNum(a->info->mType, a->values, 0, n)) return false;
  out = FromNum<T>(n);
  return true;
}

// A failed read gives a value-initialized T, such as false or 0, which looks the same as a stored
// zero. Callers that must tell them apart use the get() overloads.
template <typename T>
T GetNumOr(AttributeValue const* a) {
  T out{};
  GetNum(a, out);
  return out;
}

// Never returns null: a missing or non-text attribute reads as "". The text is not copied, so the
// pointer should not be kept across a later write to the attribute.
char const* GetText(AttributeValue const* a) {
  std::string const* s = a ? detail::ReadText(a->info->mType, a->values) : nullptr;
  return s ? s->c_str() : "";
}

Matrix<float> GetMatrixOr(AttributeValue const* a) {
  Matrix<float> m{};
  // The result of ReadMatrix() is not passed on; `m` starts value-initialized so that a missing
  // attribute still gives a defined matrix.
  if (a) detail::ReadMatrix(a->info->mType, a->values, m);
  return m;
}

// `a` must belong to `item`, as MutableById() and MutableAt() ensure. AttributeWritten() is
// reached only after WriteNum() has accepted the value, so a refused write marks nothing dirty and
// queues no event.
bool SetNum(ApiItem* item, AttributeValue* a, Num const& n, bool evaluate) {
  ItemImpl* d = Live(item);
  if (!d || !a || !detail::WriteNum(a->info->mType, a->values, n)) return false;
  detail::AttributeWritten(d, a->info->mId, evaluate);
  return true;
}

bool SetText(ApiItem* item, AttributeValue* a, char const* text, bool evaluate) {
  ItemImpl* d = Live(item);
  // A null text is written as an empty string, so passing null clears the value instead of
  // failing.
  if (!d || !a || !detail::WriteText(a->info->mType, a->values, text ? text : "")) return false;
  detail::AttributeWritten(d, a->info->mId, evaluate);
  return true;
}

bool SetMatrix(ApiItem* item, AttributeValue* a, Matrix<float> const& m, bool evaluate) {
  ItemImpl* d = Live(item);
  if (!d || !a || !detail::WriteMatrix(a->info->mType, a->values, m)) return false;
  detail::AttributeWritten(d, a->info->mId, evaluate);
  return true;
}

AttributeValue* MutableById(ApiItem* item, AttributeId id) {
  ItemImpl* d = Live(item);
  return d ? d->findAttr(id) : nullptr;
}

// An index past the end gives null, which the Set helpers turn into a false return from setIx().
AttributeValue* MutableAt(ApiItem* item, uint32_t index) {
  ItemImpl* d = Live(item);
  return d && index < d->attrs.size() ? &d->attrs[index] : nullptr;
}

// The elements of an attribute as `V`, converting numbers element-wise.
template <typename V>
std::vector<V> ArrayAs(AttributeValue const* a) {
  std::vector<V> out;
  if (!a) return out;
  // When the stored element type is already V, the whole vector is copied without going through
  // Num.
  if (auto const* same = std::get_if<std::vector<V>>(&a->values)) {
    // Bools are stored as unsigned char, just like AT_BYTE values, so the vector type alone cannot
    // tell them apart. Bools are sent through ReadNum() below; bytes are copied as they are.
    if (!(std::is_same<V, unsigned char>::value && a->info->mType == AT_BOOL)) return *same;
  }
  // Text and matrices have no Num form, so asking for them from another storage type gives an
  // empty array. The compile-time branch also keeps FromNum from being instantiated for these
  // types.
  if constexpr (std::is_same<V, std::string>::value || std::is_same<V, Matrix<float>>::value) {
    return out;
  } else {
    size_t n = detail::StorageSize(a->values);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
      Num num;
      // The first element that cannot be read as a number ends the copy; the result holds those
      // before it, or none if the first one fails.
      if (!detail::ReadNum(a->info->mType, a->values, i, num)) break;
      // FromNum has no unsigned char specialization, so this type is cast directly.
      if constexpr (std::is_same<V, unsigned char>::value)
        out.push_back(static_cast<unsigned char>(num.v[0]));
      else
        out.push_back(FromNum<V>(num));
    }
    return out;
  }
}

// A single-value attribute holds exactly one element, whichever setter
// writes it: a scene with an empty or longer single could not be read back.
bool FitsShape(AttributeValue const* a, size_t count) { return a->info->mIsArray || count == 1; }

// Takes `values` as the array of attribute `id` when the element type fits.
template <typename V>
bool SetVector(ApiItem* item, AttributeId id, std::vector<V>&& values, bool evaluate, AttributeType t1,
               AttributeType t2 = AT_UNKNOWN) {
  ItemImpl* d = Live(item);
  AttributeValue* a = d ? d->findAttr(id) : nullptr;
  // The attribute type is tested as well as the storage, because AT_BOOL and AT_BYTE share one
  // vector type and SetStorage() could not tell them apart. `t2` stays AT_UNKNOWN where only one
  // type fits.
  if (!a || (a->info->mType != t1 && a->info->mType != t2)) return false;
  // Three floats for a single AT_FLOAT are refused, as are none; an array attribute takes either
  // count.
  if (!FitsShape(a, values.size())) return false;
  return detail::SetStorage(d, id, detail::ValueStorage(std::move(values)), evaluate);
}

// Copies `count` elements into the attribute's array, reusing its storage
// (so a same-sized rewrite touches no new memory).
template <typename V>
bool AssignArray(ApiItem* item, AttributeId id, V const* values, size_t count, bool evaluate, AttributeType t1,
                 AttributeType t2 = AT_UNKNOWN) {
  ItemImpl* d = Live(item);
  AttributeValue* a = d ? d->findAttr(id) : nullptr;
  if (!a || (a->info->mType != t1 && a->info->mType != t2)) return false;
  if (!FitsShape(a, count)) return false;
  auto* existing = std::get_if<std::vector<V>>(&a->values);
  if (!existing) return false;
  // An array rewritten a little longer each time (a scatter gaining a
  // placement per edit) grows by half instead of by exactly what it needs,
  // so that it is not moved to new storage on every write.
  // The new storage is filled from the caller's values only: the old
  // values, about to be overwritten, are not moved there first.
  if (count > existing->capacity() && !existing->empty()) {
    std::vector<V> grown;
    grown.reserve(std::max(count, existing->capacity() + existing->capacity() / 2));
    grown.assign(values, values + count);
    existing->swap(grown);
  } else {
    existing->assign(values, values + count);
  }
  detail::AttributeWritten(d, id, evaluate);
  return true;
}

}  // namespace

// --- by index

uint32_t ApiItem::attrCount() const {
  ItemImpl* d = Live(this);
  // An item that is not live reports 0, so a loop over its indexes simply does not run.
  return d ? uint32_t(d->attrs.size()) : 0;
}

AttributeId ApiItem::attrIdIx(uint32_t index) const {
  AttributeValue const* a = AttrAt(this, index);
  return a ? a->info->mId : kAttrUnknown;
}

char const* ApiItem::attrNameIx(uint32_t index) const {
  AttributeValue const* a = AttrAt(this, index);
  return a ? a->info->mName : "";
}

AttributeType ApiItem::attrTypeIx(uint32_t index) const {
  AttributeValue const* a = AttrAt(this, index);
  return a ? a->info->mType : AT_UNKNOWN;
}

ApiAttributeInfo const* ApiItem::attrInfoIx(uint32_t index) const {
  AttributeValue const* a = AttrAt(this, index);
  return a ? a->info : nullptr;
}

size_t ApiItem::attrSizeIx(uint32_t index) const {
  AttributeValue const* a = AttrAt(this, index);
  return a ? detail::StorageSize(a->values) : 0;
}

// --- by id and name

bool ApiItem::hasAttr(AttributeId id) const { return AttrById(this, id) != nullptr; }
bool ApiItem::hasAttr(char const* attrName) const { return attrId(attrName) != kAttrUnknown; }

// Compares exactly, including case, in a linear walk; code that asks often does better to keep the
// id.
AttributeId ApiItem::attrId(char const* attrName) const {
  ItemImpl* d = Live(this);
  if (!d || !attrName) return kAttrUnknown;
  for (AttributeValue const& a : d->attrs)
    if (std::strcmp(a.info->mName, attrName) == 0) return a.info->mId;
  return kAttrUnknown;
}

uint32_t ApiItem::attrIx(AttributeId id) const {
  ItemImpl* d = Live(this);
  int ix = d ? d->attrIndex(id) : -1;
  // The negative "not found" must be caught before the cast to unsigned. A valid result can be
  // passed to the Ix methods.
  return ix < 0 ? kInvalidIndex : uint32_t(ix);
}

char const* ApiItem::attrName(AttributeId id) const {
  AttributeValue const* a = AttrById(this, id);
  return a ? a->info->mName : "";
}

AttributeType ApiItem::attrType(AttributeId id) const {
  AttributeValue const* a = AttrById(this, id);
  return a ? a->info->mType : AT_UNKNOWN;
}

ApiAttributeInfo const* ApiItem::attrInfo(AttributeId id) const {
  AttributeValue const* a = AttrById(this, id);
  return a ? a->info : nullptr;
}

size_t ApiItem::attrSize(AttributeId id) const {
  AttributeValue const* a = AttrById(this, id);
  return a ? detail::StorageSize(a->values) : 0;
}

// --- single-value getters

#define VORLUX_GETTERS(T, NAME)                                                          \
  T ApiItem::NAME(AttributeId id) const { return GetNumOr<T>(AttrById(this, id)); }      \
  T ApiItem::NAME##Ix(uint32_t index) const { return GetNumOr<T>(AttrAt(this, index)); } \
  bool ApiItem::get(AttributeId id, T& out) const { return GetNum(AttrById(this, id), out); }

// Each line defines three members: a getter by id, one by index, and a get() overload that reports
// failure through its return value.
VORLUX_GETTERS(bool, getBool)
VORLUX_GETTERS(int32_t, getInt)
VORLUX_GETTERS(Vec2<int32_t>, getInt2)
VORLUX_GETTERS(Vec3<int32_t>, getInt3)
VORLUX_GETTERS(Vec4<int32_t>, getInt4)
VORLUX_GETTERS(float, getFloat)
VORLUX_GETTERS(Vec2<float>, getFloat2)
VORLUX_GETTERS(Vec3<float>, getFloat3)
VORLUX_GETTERS(Vec4<float>, getFloat4)
#undef VORLUX_GETTERS

char const* ApiItem::getString(AttributeId id) const { return GetText(AttrById(this, id)); }
char const* ApiItem::getStringIx(uint32_t index) const { return GetText(AttrAt(this, index)); }
Matrix<float> ApiItem::getMatrix(AttributeId id) const { return GetMatrixOr(AttrById(this, id)); }
Matrix<float> ApiItem::getMatrixIx(uint32_t index) const { return GetMatrixOr(AttrAt(this, index)); }

// Hands out a pointer to the stored text without copying; `out` is left alone on failure.
bool ApiItem::get(AttributeId id, char const*& out) const {
  AttributeValue const* a = AttrById(this, id);
  std::string const* s = a ? detail::ReadText(a->info->mType, a->values) : nullptr;
  if (!s) return false;
  out = s->c_str();
  return true;
}

bool ApiItem::get(AttributeId id, std::string& out) const {
  char const* text = nullptr;
  // `text` selects the char const* overload above. The copy that follows gives the caller a string
  // that later writes cannot affect.
  if (!get(id, text)) return false;
  out = text;
  return true;
}

bool ApiItem::get(AttributeId id, Matrix<float>& out) const {
  AttributeValue const* a = AttrById(this, id);
  return a && detail::ReadMatrix(a->info->mType, a->values, out);
}

// --- arrays

ApiArray<bool> ApiItem::getBoolArray(AttributeId id) const {
  std::vector<unsigned char> bytes = ArrayAs<unsigned char>(AttrById(this, id));
  // Each non-zero byte becomes true as the bytes are packed into a vector<bool>.
  std::vector<bool> out(bytes.begin(), bytes.end());
  return ApiArray<bool>(std::move(out));
}
ApiArray<int32_t> ApiItem::getIntArray(AttributeId id) const {
  return ApiArray<int32_t>(ArrayAs<int32_t>(AttrById(this, id)));
}
ApiArray<Vec2<int32_t>> ApiItem::getInt2Array(AttributeId id) const {
  return ApiArray<Vec2<int32_t>>(ArrayAs<Vec2<int32_t>>(AttrById(this, id)));
}
ApiArray<Vec3<int32_t>> ApiItem::getInt3Array(AttributeId id) const {
  return ApiArray<Vec3<int32_t>>(ArrayAs<Vec3<int32_t>>(AttrById(this, id)));
}
ApiArray<Vec4<int32_t>> ApiItem::getInt4Array(AttributeId id) const {
  return ApiArray<Vec4<int32_t>>(ArrayAs<Vec4<int32_t>>(AttrById(this, id)));
}
ApiArray<float> ApiItem::getFloatArray(AttributeId id) const {
  return ApiArray<float>(ArrayAs<float>(AttrById(this, id)));
}
ApiArray<Vec2<float>> ApiItem::getFloat2Array(AttributeId id) const {
  return ApiArray<Vec2<float>>(ArrayAs<Vec2<float>>(AttrById(this, id)));
}
ApiArray<Vec3<float>> ApiItem::getFloat3Array(AttributeId id) const {
  return ApiArray<Vec3<float>>(ArrayAs<Vec3<float>>(AttrById(this, id)));
}
ApiArray<Vec4<float>> ApiItem::getFloat4Array(AttributeId id) const {
  return ApiArray<Vec4<float>>(ArrayAs<Vec4<float>>(AttrById(this, id)));
}
ApiArray<std::string> ApiItem::getStringArray(AttributeId id) const {
  return ApiArray<std::string>(ArrayAs<std::string>(AttrById(this, id)));
}
ApiArray<Matrix<float>> ApiItem::getMatrixArray(AttributeId id) const {
  return ApiArray<Matrix<float>>(ArrayAs<Matrix<float>>(AttrById(this, id)));
}
ApiArray<unsigned char> ApiItem::getByteArray(AttributeId id) const {
  AttributeValue const* a = AttrById(this, id);
  // Only AT_BYTE passes: bools use the same vector type and would otherwise come out as bytes. The
  // test also keeps std::get on the alternative it names, as it throws on any other.
  if (!a || a->info->mType != AT_BYTE) return ApiArray<unsigned char>();
  return ApiArray<unsigned char>(std::get<std::vector<unsigned char>>(a->values));
}

// --- single-value setters

#define VORLUX_NUM_SETTERS(T)                                                      \
  bool ApiItem::set(AttributeId id, T value, bool evaluate) {                      \
    return SetNum(this, MutableById(this, id), detail::MakeNum(value), evaluate);  \
  }                                                                                \
  bool ApiItem::setIx(uint32_t index, T value, bool evaluate) {                    \
    return SetNum(this, MutableAt(this, index), detail::MakeNum(value), evaluate); \
  }

// MakeNum() brings each type into the common form and WriteNum() decides whether the attribute
// accepts it. An unknown id or index arrives as a null attribute and returns false.
VORLUX_NUM_SETTERS(bool)
VORLUX_NUM_SETTERS(int32_t)
VORLUX_NUM_SETTERS(Vec2<int32_t> const&)
VORLUX_NUM_SETTERS(Vec3<int32_t> const&)
VORLUX_NUM_SETTERS(Vec4<int32_t> const&)
VORLUX_NUM_SETTERS(float)
VORLUX_NUM_SETTERS(double)
VORLUX_NUM_SETTERS(Vec2<float> const&)
VORLUX_NUM_SETTERS(Vec3<float> const&)
VORLUX_NUM_SETTERS(Vec4<float> const&)
#undef VORLUX_NUM_SETTERS

bool ApiItem::set(AttributeId id, char const* value, bool evaluate) {
  return SetText(this, MutableById(this, id), value, evaluate);
}
bool ApiItem::set(AttributeId id, std::string const& value, bool evaluate) {
  return SetText(this, MutableById(this, id), value.c_str(), evaluate);
}
bool ApiItem::set(AttributeId id, Matrix<float> const& value, bool evaluate) {
  return SetMatrix(this, MutableById(this, id), value, evaluate);
}
bool ApiItem::setIx(uint32_t index, char const* value, bool evaluate) {
  return SetText(this, MutableAt(this, index), value, evaluate);
}
bool ApiItem::setIx(uint32_t index, std::string const& value, bool evaluate) {
  return SetText(this, MutableAt(this, index), value.c_str(), evaluate);
}
bool ApiItem::setIx(uint32_t index, Matrix<float> const& value, bool evaluate) {
  return SetMatrix(this, MutableAt(this, index), value, evaluate);
}

// --- array setters: pointer forms copy once, vector forms move

#define VORLUX_ARRAY_SETTERS(T, TYPE1, TYPE2)                                            \
  bool ApiItem::setArray(AttributeId id, T const* values, size_t count, bool evaluate) { \
    detail::MeteredArrayWrite metered(this, id, count, sizeof(T), evaluate);             \
    if (!values && count) return false;                                                  \
    return AssignArray(this, id, values, count, evaluate, TYPE1, TYPE2);                 \
  }                                                                                      \
  bool ApiItem::setArray(AttributeId id, std::vector<T>&& values, bool evaluate) {       \
    detail::MeteredArrayWrite metered(this, id, values.size(), sizeof(T), evaluate);     \
    return SetVector(this, id, std::move(values), evaluate, TYPE1, TYPE2);               \
  }

// Unlike the single-value setters, these convert nothing: an int32_t array is refused by an
// AT_FLOAT attribute. The pointer form refills the existing storage, while the vector form
// replaces it with the caller's.
VORLUX_ARRAY_SETTERS(int32_t, AT_INT, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec2<int32_t>, AT_INT2, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec3<int32_t>, AT_INT3, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec4<int32_t>, AT_INT4, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(float, AT_FLOAT, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec2<float>, AT_FLOAT2, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec3<float>, AT_FLOAT3, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Vec4<float>, AT_FLOAT4, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(Matrix<float>, AT_MATRIX, AT_UNKNOWN)
VORLUX_ARRAY_SETTERS(unsigned char, AT_BYTE, AT_UNKNOWN)
#undef VORLUX_ARRAY_SETTERS

bool ApiItem::setArray(AttributeId id, bool const* values, size_t count, bool evaluate) {
  if (!values && count) return false;
  std::vector<unsigned char> bytes(count);
  // The storage holds bools as unsigned char, so they are converted to 0 or 1 first and then moved
  // in.
  for (size_t i = 0; i < count; ++i) bytes[i] = values[i] ? 1 : 0;
  return SetVector(this, id, std::move(bytes), evaluate, AT_BOOL);
}

bool ApiItem::setArray(AttributeId id, std::vector<bool>&& values, bool evaluate) {
  // vector<bool> packs its elements as bits, so its buffer cannot be taken over; the elements are
  // copied out one by one.
  std::vector<unsigned char> bytes(values.begin(), values.end());
  return SetVector(this, id, std::move(bytes), evaluate, AT_BOOL);
}

bool ApiItem::setArray(AttributeId id, char const* const* values, size_t count, bool evaluate) {
  if (!values && count) return false;
  std::vector<std::string> texts;
  texts.reserve(count);
  // A null entry becomes an empty string, which keeps later entries at their positions; building a
  // std::string from null is undefined.
  for (size_t i = 0; i < count; ++i) texts.emplace_back(values[i] ? values[i] : "");
  // Plain text and file names are both kept as strings, so either attribute type is accepted.
  return SetVector(this, id, std::move(texts), evaluate, AT_STRING, AT_FILENAME);
}

bool ApiItem::setArray(AttributeId id, std::vector<std::string>&& values, bool evaluate) {
  return SetVector(this, id, std::move(values), evaluate, AT_STRING, AT_FILENAME);
}

// Commits writes made with `evaluate` false. Setting two attributes that way and then calling this
// runs the type evaluation once, with both ids in its list. Returns true for any live item, even
// with nothing pending.
bool ApiItem::evaluate() {
  ItemImpl* d = Live(this);
  if (!d) return false;
  detail::Evaluate(d);
  return true;
}

}  // namespace Vorlux
