// What node types do when their attributes are committed: dynamic pin
// lists (geometry group inputs, material map slots), geometry files of
// meshes, consistent transform attributes, and the sun direction a
// daylight's sun node computes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_set>

#include "engine_state.h"
#include "item_impl.h"
#include "obj_mesh_file.h"
#include "storage.h"

namespace Vorlux {
namespace detail {
namespace {

using Event = ApiChangeManager::ChangeEvent;

constexpr int32_t kMaxDynamicInputs = 1 << 20;

template <typename Ids>
bool Changed(Ids const& changed, AttributeId id) {
  return std::find(changed.begin(), changed.end(), id) != changed.end();
}

int32_t IntAttr(ItemImpl const* node, AttributeId id) {
  AttributeValue const* a = node->findAttr(id);
  Num n;
  return a && ReadNum(a->info->mType, a->values, 0, n) ? int32_t(n.v[0]) : 0;
}

// Geometry group: exactly `count` inputs "input1" ... (links on the
// surviving inputs stay).
void UpdateInputCount(ItemImpl* node) {
  int32_t count = std::clamp(IntAttr(node, kAttrInputCount), 0, kMaxDynamicInputs);
  size_t have = node->pins.size();
  if (size_t(count) == have) return;
  while (node->pins.size() > size_t(count)) RemovePinAt(node, uint32_t(node->pins.size() - 1));
  // Room for all at once (a group is mostly given its count in one write),
  // still growing by doubling when the count goes up one by one.
  if (size_t(count) > node->pins.capacity()) node->pins.reserve(std::max(size_t(count), node->pins.capacity() * 2));
  std::string name = "input", label = "Input ";
  for (size_t i = have; i < size_t(count); ++i) {
    std::string n = std::to_string(i + 1);
    name.replace(5, std::string::npos, n);
    label.replace(6, std::string::npos, n);
    AddDynamicPin(node, PT_GEOMETRY, name, label);
  }
  QueueEvent(Event::PINS_CHANGED, node);
}

// Slot names of the geometry reached from a material map's geometry pin:
// a mesh's own names, or those of every mesh below a group, in order. A
// name seen before is left out; a handful are checked one by one, more
// through a set (the names stay where the meshes hold them meanwhile).
class SlotNameList {
 public:
  void add(std::string const& s) {
    if (names_.size() < kLinear) {
      if (std::find(names_.begin(), names_.end(), s) != names_.end()) return;
      names_.push_back(s);
      if (names_.size() == kLinear) seen_.insert(names_.begin(), names_.end());
      return;
    }
    if (seen_.insert(s).second) names_.push_back(s);
  }
  std::vector<std::string>& names() { return names_; }
  void reserve(size_t count) { names_.reserve(count); }

 private:
  static constexpr size_t kLinear = 16;
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;  // once names_ holds kLinear
};

void SlotNamesBelow(ItemImpl const* geometry, SlotNameList& names, std::unordered_set<ItemImpl const*>& visited) {
  geometry = LookThrough(const_cast<ItemImpl*>(geometry));
  if (!geometry || !visited.insert(geometry).second) return;
  if (AttributeValue const* a = geometry->findAttr(kAttrSlotNames)) {
    if (auto const* v = std::get_if<std::vector<std::string>>(&a->values))
      for (std::string const& s : *v) names.add(s);
    return;
  }
  for (auto const& p : geometry->pins)
    if (p->info->mType == PT_GEOMETRY && p->input) SlotNamesBelow(p->input, names, visited);
}

// The same for the map `node` on `geometry`; a mesh, the usual geometry,
// needs no record of what was visited.
void SlotNames(ItemImpl const* node, ItemImpl const* geometry, SlotNameList& names) {
  ItemImpl const* looked = geometry ? LookThrough(const_cast<ItemImpl*>(geometry)) : nullptr;
  if (!looked || looked == node) return;
  if (AttributeValue const* a = looked->findAttr(kAttrSlotNames)) {
    if (auto const* v = std::get_if<std::vector<std::string>>(&a->values)) {
      names.reserve(v->size());
      for (std::string const& s : *v) names.add(s);
    }
    return;
  }
  std::unordered_set<ItemImpl const*> visited{node};
  SlotNamesBelow(looked, names, visited);
}

// Whether two names are the same. Slot names of one mesh mostly differ in
// their last letters ("mat_1", "mat_2"): those are compared before the
// whole.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b;
}

// Whether a slot's pin is named after it as it is: a name that is not
// empty, "type", "name" or that of a static pin. (This runs for every slot
// at every evaluation: lengths and first letters are compared first.)
bool PlainSlotName(ItemImpl const* node, size_t fixed, std::string const& slot) {
  if (slot.empty()) return false;
  if (slot.size() == 4 && (slot == "type" || slot == "name")) return false;
  for (size_t i = 0; i < fixed && i < node->pins.size(); ++i) {
    char const* pin = node->pins[i]->info->mName;
    if (slot[0] == pin[0] && slot == pin) return false;
  }
  return true;
}

// Pin names stay unique per node (callers find pins by name) and are never
// empty, "type" or "name": a slot named like a static pin, or so, gets " 2"
// (" 3", ...) after its name; its label keeps the slot name. Slots that are
// all distinct (SlotNames leaves no repeats) and plain keep their names:
// then `names` stays empty and the slots are the names.
bool RenameSlots(ItemImpl const* node, size_t fixed, std::vector<std::string> const& slots,
                 std::vector<std::string>& names) {
  if (std::all_of(slots.begin(), slots.end(),
                  [&](std::string const& slot) { return PlainSlotName(node, fixed, slot); }))
    return false;
  std::set<std::string> taken{"", "type", "name"};
  for (size_t i = 0; i < fixed && i < node->pins.size(); ++i) taken.insert(node->pins[i]->info->mName);
  std::set<std::string> used(taken);
  used.insert(slots.begin(), slots.end());
  for (std::string const& slot : slots) {
    std::string name = slot;
    for (int k = 2; name == slot ? taken.count(name) != 0 : used.count(name) != 0; ++k)
      name = slot + " " + std::to_string(k);
    used.insert(name);
    taken.insert(name);
    names.push_back(name);
  }
  return true;
}

// The slot names of the mesh a map's geometry pin reaches (through
// linkers), or null when it reaches no mesh.
std::vector<std::string> const* MeshSlots(ItemImpl const* node, ItemImpl const* geometry) {
  geometry = geometry ? LookThrough(const_cast<ItemImpl*>(geometry)) : nullptr;
  if (!geometry || geometry == node) return nullptr;
  AttributeValue const* a = geometry->findAttr(kAttrSlotNames);
  return a ? std::get_if<std::vector<std::string>>(&a->values) : nullptr;
}

// Whether the node's slot inputs already are what the full rule below
// gives for a mesh's slots: one input per slot, in slot order, each named
// after its slot, every slot plain. (Slots that match the inputs so are
// distinct: the rule, the only maker of slot inputs, never names two
// alike.) Nothing is allocated, so that linking every slot, each link
// evaluating the node, stays cheap.
bool SlotPinsMatch(ItemImpl const* node, size_t fixed, std::vector<std::string> const& slots) {
  if (node->pins.size() != fixed + slots.size()) return false;
  for (size_t i = 0; i < slots.size(); ++i)
    if (!SameName(node->pins[fixed + i]->ownedName(), slots[i]) || !PlainSlotName(node, fixed, slots[i])) return false;
  return true;
}

// Whether a handful of names has no repeats (then they are SlotNames'
// list as they are). Each name gets a key of its length and last letter
// (a mesh's slot names mostly differ there): only names of one key are
// compared whole.
bool FewAndDistinct(std::vector<std::string> const& names) {
  constexpr size_t kFew = 16;
  if (names.size() > kFew) return false;
  uint32_t keys[kFew];
  for (size_t i = 0; i < names.size(); ++i) {
    std::string const& name = names[i];
    keys[i] = static_cast<uint32_t>(name.size()) << 8 | (name.empty() ? 0u : static_cast<unsigned char>(name.back()));
    for (size_t j = 0; j < i; ++j)
      if (keys[j] == keys[i] && name == names[j]) return false;
  }
  return true;
}

// Material map: after the static pins, one material input per slot name, in
// slot order. Inputs whose name survives keep their link.
void UpdateMaterialSlots(ItemImpl* node) {
  size_t fixed = node->def->pins.size();
  Pin* geometryPin = node->findPin(kPinGeometry);
  ItemImpl const* geometry = geometryPin ? geometryPin->input : nullptr;
  std::vector<std::string> const* meshSlots = MeshSlots(node, geometry);
  if (meshSlots && SlotPinsMatch(node, fixed, *meshSlots)) return;
  // A mesh's own few distinct names are used where they are.
  SlotNameList list;
  if (!meshSlots || !FewAndDistinct(*meshSlots)) {
    SlotNames(node, geometry, list);
    meshSlots = nullptr;
  }
  std::vector<std::string> const& slots = meshSlots ? *meshSlots : list.names();
  std::vector<std::string> renamed;
  std::vector<std::string> const& names = RenameSlots(node, fixed, slots, renamed) ? renamed : slots;

  bool same = node->pins.size() == fixed + names.size();
  for (size_t i = 0; same && i < names.size(); ++i) same = SameName(node->pins[fixed + i]->ownedName(), names[i]);
  if (same) return;

  std::map<std::string, std::unique_ptr<Pin>> old;
  while (node->pins.size() > fixed) {
    std::unique_ptr<Pin> p = std::move(node->pins.back());
    node->pins.pop_back();
    old[std::string(p->ownedName())] = std::move(p);
  }
  node->pins.reserve(fixed + names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    auto it = old.find(names[i]);
    if (it != old.end()) {
      node->pins.push_back(std::move(it->second));
      old.erase(it);
    } else {
      AddDynamicPin(node, PT_MATERIAL, names[i], slots[i]);
    }
  }
  // Inputs of slots that went away are unlinked.
  for (auto& entry : old) {
    Pin* p = entry.second.get();
    node->pins.push_back(std::move(entry.second));
    SetPinInput(p, nullptr, false);
    node->pins.pop_back();
  }
  QueueEvent(Event::PINS_CHANGED, node);
}

template <typename V>
void Put(ItemImpl* node, AttributeId id, std::vector<V>&& values, std::vector<AttributeId>& changed) {
  AttributeValue* a = node->findAttr(id);
  if (!a || a->values.index() != EmptyStorageFor(a->info->mType).index()) return;
  a->values = ValueStorage(std::move(values));
  changed.push_back(id);
}

// Mesh: a new file path (or the reload flag) loads the file's geometry.
void UpdateMesh(ItemImpl* node, std::vector<AttributeId>& changed) {
  AttributeValue* reload = node->findAttr(kAttrReload);
  bool reloadSet = false;
  if (reload) {
    Num n;
    reloadSet = ReadNum(reload->info->mType, reload->values, 0, n) && n.v[0] != 0;
  }
  if (!Changed(changed, kAttrFilePath) && !reloadSet) return;
  AttributeValue const* pathAttr = node->findAttr(kAttrFilePath);
  std::string const* path = pathAttr ? ReadText(pathAttr->info->mType, pathAttr->values) : nullptr;
  if (reloadSet) WriteNum(reload->info->mType, reload->values, MakeNum(0.0));
  if (!path || path->empty() || !IsObjPath(*path)) return;
  ObjMeshData data;
  std::string error;
  if (!LoadObjMeshFile(*path, data, error)) return;  // keeps what it had
  Put(node, 189, std::move(data.vertices_per_polygon), changed);
  Put(node, 190, std::move(data.positions), changed);
  Put(node, 120, std::move(data.position_indices), changed);
  Put(node, 80, std::move(data.normals), changed);
  Put(node, 115, std::move(data.normal_indices), changed);
  Put(node, 184, std::move(data.uvs), changed);
  Put(node, 119, std::move(data.uv_indices), changed);
  Put(node, 114, std::move(data.polygon_slots), changed);
  Put(node, kAttrSlotNames, std::move(data.slot_names), changed);
}

float Length(float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); }

// Transform: the matrix (171) is the truth; scale (139) and translation
// (172) are its column lengths and last column. Writing either side
// updates the other; rotation is kept.
void UpdateTransform(ItemImpl* node, ChangedIds changed) {
  AttributeValue* m = node->findAttr(kAttrMatrix);
  AttributeValue* s = node->findAttr(kAttrScale);
  AttributeValue* t = node->findAttr(kAttrTranslation);
  if (!m || !s || !t) return;
  Matrix<float> mat = gIdentityMatrixF;
  ReadMatrix(m->info->mType, m->values, mat);
  Num scale, trans;
  ReadNum(s->info->mType, s->values, 0, scale);
  ReadNum(t->info->mType, t->values, 0, trans);
  if (Changed(changed, kAttrScale) || Changed(changed, kAttrTranslation)) {
    for (int c = 0; c < 3; ++c) {
      float len = Length(mat.m[0][c], mat.m[1][c], mat.m[2][c]);
      for (int r = 0; r < 3; ++r) {
        float unit = len > 0 ? mat.m[r][c] / len : (r == c ? 1.f : 0.f);
        mat.m[r][c] = unit * float(scale.v[c]);
      }
    }
    for (int r = 0; r < 3; ++r) mat.m[r][3] = float(trans.v[r]);
    WriteMatrix(m->info->mType, m->values, mat);
  } else if (Changed(changed, kAttrMatrix)) {
    Num ns{{Length(mat.m[0][0], mat.m[1][0], mat.m[2][0]), Length(mat.m[0][1], mat.m[1][1], mat.m[2][1]),
            Length(mat.m[0][2], mat.m[1][2], mat.m[2][2]), 0},
           3};
    Num nt{{mat.m[0][3], mat.m[1][3], mat.m[2][3], 0}, 3};
    WriteNum(s->info->mType, s->values, ns);
    WriteNum(t->info->mType, t->values, nt);
  }
}

float PinFloat(ItemImpl const* node, PinId id) {
  Pin* p = node->findPin(id);
  ItemImpl* in = p ? p->input : nullptr;
  AttributeValue const* a = in ? in->findAttr(kValueAttribute) : nullptr;
  Num n;
  if (a && ReadNum(a->info->mType, a->values, 0, n)) return float(n.v[0]);
  if (p)
    return p->info->mType == PT_INT ? float(p->info->mIntInfo.mDefaultValue.x) : p->info->mFloatInfo.mDefaultValue.x;
  return 0;
}

}  // namespace

void RunTypeEvaluation(ItemImpl* node, ChangedIds changedIn) {
  if (!node || node->destroyed || !node->def) return;
  switch (node->def->behaviour) {
    case Behaviour::Mesh: {
      // Only a mesh adds to the list (what its reload wrote).
      std::vector<AttributeId> changed(changedIn.begin(), changedIn.end());
      UpdateMesh(node, changed);
      break;
    }
    case Behaviour::Transform: UpdateTransform(node, changedIn); break;
    default: break;
  }
  switch (node->def->dynamicPins) {
    case DynamicPins::InputCountAttribute: UpdateInputCount(node); break;
    case DynamicPins::MaterialSlots: UpdateMaterialSlots(node); break;
    default: break;
  }
}

// The direction towards the sun (Y up, -Z north, X east) for the node's
// place and local time: declination from the day of the year, hour angle
// from the solar time.
bool ComputedValue(ItemImpl const* node, Vec4<float>& value, int& count) {
  if (!node || node->destroyed || !node->def || node->def->behaviour != Behaviour::SunDirection) return false;
  constexpr double kPi = 3.14159265358979323846;
  double lat = PinFloat(node, 91) * kPi / 180;
  double lon = PinFloat(node, 99);
  int month = std::clamp(int(PinFloat(node, 115)), 1, 12);
  int day = std::clamp(int(PinFloat(node, 27)), 1, 31);
  double hour = PinFloat(node, 75);
  double gmt = PinFloat(node, 67);
  static int const kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  int dayOfYear = kMonthStart[month - 1] + day;
  double decl = 23.44 * kPi / 180 * std::sin(2 * kPi * (284 + dayOfYear) / 365.0);
  double solarHour = hour - gmt + lon / 15.0;
  double hourAngle = (solarHour - 12) * 15 * kPi / 180;
  double east = -std::cos(decl) * std::sin(hourAngle);
  double north = std::sin(decl) * std::cos(lat) - std::cos(decl) * std::sin(lat) * std::cos(hourAngle);
  double up = std::sin(decl) * std::sin(lat) + std::cos(decl) * std::cos(lat) * std::cos(hourAngle);
  value = {float(east), float(up), float(-north), 0};
  count = 3;
  return true;
}

}  // namespace detail
}  // namespace Vorlux
