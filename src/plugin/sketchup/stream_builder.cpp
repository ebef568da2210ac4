#include "sketchup/stream_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlux {
namespace {

// Far beyond any real definition; keeps a wild warm-up count from
// reserving gigabytes.
constexpr size_t kMaxReserve = size_t{1} << 24;

// Room for `extra` more entries, growing geometrically so that many small
// bulk calls do not reallocate each time.
template <typename T>
void Grow(std::vector<T>& v, size_t extra) {
  if (v.capacity() - v.size() >= extra) return;
  v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// Empties `v`, giving its storage back when `release`.
template <typename T>
void Empty(std::vector<T>& v, bool release) {
  if (release) {
    std::vector<T>().swap(v);
  } else {
    v.clear();
  }
}

}  // namespace

void StreamBuilder::ThrowIndex(char const* what, int64_t number, size_t count) {
  throw std::out_of_range(std::string(what) + ": " + std::to_string(number) + " is not between 1 and " +
                          std::to_string(count));
}

void StreamBuilder::Reserve(size_t vertex_count, size_t index_count) {
  const size_t n = std::min(vertex_count, kMaxReserve);
  const size_t m = std::min(index_count, kMaxReserve);
  record_.normals.reserve(n);
  record_.uvws.reserve(n);
  record_.mesh_vertices.reserve(n);
  corner_keys_.reserve(n);
  surface_ids_.reserve(n);
  record_.vertex_indices.reserve(m);
  record_.normal_indices.reserve(m);
  record_.uvw_indices.reserve(m);
  // The weld table at its final size now, so that it never grows (and
  // re-files every key) while the corners arrive. About a third of a
  // model's corners weld away: sizing for three quarters of them keeps a
  // 50,000-corner definition's table at 256 KB, within the second-level
  // cache; a definition whose corners are all distinct grows it once.
  const size_t slots = SlotsFor(n - n / 4);
  if (slots > slots_.size()) ResizeSlots(slots);
}

size_t StreamBuilder::SlotsFor(size_t keys) {
  size_t capacity = kMinSlots;
  while (capacity / 4 * 3 < keys) capacity *= 2;
  return capacity;
}

int32_t StreamBuilder::KeyId(Vec3<float> const& position, bool* created) {
  WeldKey::Position key;
  if (!WeldKey::OfPosition(position, &key)) return TextKeyId(position, created);
  return IntegerKeyId(key, WeldKey::Hash(key), created);
}

int32_t StreamBuilder::IntegerKeyId(WeldKey::Position const& key, uint64_t hash, bool* created) {
  const uint32_t tag = TagOf(hash);
  const uint32_t id_mask = static_cast<uint32_t>(slot_mask_);
  size_t i = static_cast<size_t>(hash >> slot_shift_);
  for (;; i = (i + 1) & slot_mask_) {
    const Slot slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~id_mask) == tag) {
      const int32_t id = static_cast<int32_t>((slot & id_mask) - 1);
      if (keys_[static_cast<size_t>(id)].key == key) {
        *created = false;
        return id;
      }
    }
  }
  *created = true;
  const int32_t id = static_cast<int32_t>(keys_.size());
  keys_.emplace_back();
  keys_.back().key = key;
  slots_[i] = tag | static_cast<uint32_t>(id + 1);
  ++integer_keys_;
  // Text keys take ids too, so the bound is on all of them: every id plus
  // one must stay below the capacity.
  if (keys_.size() > slot_limit_) ResizeSlots(slots_.size() * 2);
  return id;
}

int32_t StreamBuilder::TextKeyId(Vec3<float> const& position, bool* created) {
  const int32_t next = static_cast<int32_t>(keys_.size());
  auto result = text_keys_.emplace(WeldKey::Text(position), next);
  *created = result.second;
  if (result.second) {
    keys_.emplace_back();
    if (keys_.size() > slot_limit_) ResizeSlots(slots_.size() * 2);
  }
  return result.first->second;
}

void StreamBuilder::ResizeSlots(size_t capacity) {
  // Ids (plus one) must fit below the tag: key ids stay below the capacity,
  // which therefore bounds the table at 2^31 slots.
  slots_.assign(capacity, Slot{0});
  slot_mask_ = capacity - 1;
  slot_bits_ = 0;
  for (size_t c = capacity; c > 1; c >>= 1) ++slot_bits_;
  slot_shift_ = 64 - slot_bits_;
  slot_limit_ = capacity / 4 * 3;
  // Re-file every integer key (text keys are not in the table).
  std::vector<bool> is_text(keys_.size(), false);
  for (auto const& text : text_keys_) is_text[static_cast<size_t>(text.second)] = true;
  for (size_t id = 0; id < keys_.size(); ++id) {
    if (is_text[id]) continue;
    const uint64_t hash = WeldKey::Hash(keys_[id].key);
    size_t i = static_cast<size_t>(hash >> slot_shift_);
    while (slots_[i] != 0) i = (i + 1) & slot_mask_;
    slots_[i] = TagOf(hash) | static_cast<uint32_t>(id + 1);
  }
}

void StreamBuilder::WeldPending() {
  int const n = pending_count_;
  // Keys and hashes, and the slot each key's search starts at on its way.
  for (int i = 0; i < n; ++i) {
    Pending& p = pending_[i];
    if (!p.is_vertex) continue;
    p.has_key = WeldKey::OfPosition(p.value, &p.key);
    if (!p.has_key) continue;
    p.hash = WeldKey::Hash(p.key);
    __builtin_prefetch(&slots_[static_cast<size_t>(p.hash >> slot_shift_)]);
  }
  // The weld, in call order. The batch is emptied first: nothing below
  // reads it, and a failure must not weld it twice.
  pending_count_ = 0;
  pending_corners_ = 0;
  for (int i = 0; i < n; ++i) {
    Pending const& p = pending_[i];
    if (p.is_vertex) {
      WeldVertex(p);
    } else {
      WeldNormal(p.value, p.surface);
    }
  }
}

void StreamBuilder::WeldVertex(Pending const& p) {
  bool created = false;
  const int32_t id = p.has_key ? IntegerKeyId(p.key, p.hash, &created) : TextKeyId(p.value, &created);
  if (created || keys_without_vertex_ > 0) {
    int32_t& vertex = keys_[static_cast<size_t>(id)].vertex;
    if (vertex < 0) {
      if (!created) --keys_without_vertex_;
      vertex = static_cast<int32_t>(record_.mesh_vertices.size());
      record_.mesh_vertices.push_back(p.value);
    }
  }
  corner_keys_.push_back(id);
  weld_last_vertex_ = p.value;
  last_key_ = id;
}

int32_t const* StreamBuilder::FindNormal(int32_t key, int32_t surface) {
  KeyInfo const& info = keys_[static_cast<size_t>(key)];
  if (info.normal >= 0 && info.surface == surface) return &info.normal;
  if (info.normal2 >= 0 && info.surface2 == surface) return &info.normal2;
  // Further surfaces go to the table only once the first two are filed.
  if (info.normal2 < 0 || normal_keys_.size() == 0) return nullptr;
  return normal_keys_.Find({key, surface});
}

void StreamBuilder::FileNormal(int32_t key, int32_t surface, int32_t normal) {
  KeyInfo& info = keys_[static_cast<size_t>(key)];
  if (info.normal < 0 || info.surface == surface) {
    info.surface = surface;
    info.normal = normal;
    return;
  }
  if (info.normal2 < 0 || info.surface2 == surface) {
    info.surface2 = surface;
    info.normal2 = normal;
    return;
  }
  bool inserted = false;
  normal_keys_.FindOrInsert({key, surface}, normal, &inserted) = normal;
}

void StreamBuilder::WeldNormal(Vec3<float> const& normal, int32_t surface) {
  // A normal sent before any vertex of this stream is filed under the last
  // vertex of the previous one, as the text rule keys it.
  if (last_key_ < 0) {
    bool created = false;
    last_key_ = KeyId(weld_last_vertex_, &created);
    if (created) ++keys_without_vertex_;
  }

  // One lookup that files the normal when the key is new: beside the vertex
  // for its first surface, in the table for further ones.
  const int32_t next = static_cast<int32_t>(record_.normals.size());
  KeyInfo& info = keys_[static_cast<size_t>(last_key_)];
  bool inserted = false;
  int32_t const* existing = nullptr;
  if (info.normal < 0) {
    info.surface = surface;
    info.normal = next;
    inserted = true;
  } else if (info.surface == surface) {
    existing = &info.normal;
  } else if (info.normal2 < 0) {
    info.surface2 = surface;
    info.normal2 = next;
    inserted = true;
  } else if (info.surface2 == surface) {
    existing = &info.normal2;
  } else {
    existing = &normal_keys_.FindOrInsert({last_key_, surface}, next, &inserted);
  }
  if (inserted) {
    record_.normals.push_back(normal);
    surface_ids_.push_back(surface);
    return;
  }

  Vec3<float> const& e = record_.normals[static_cast<size_t>(*existing)];
  float const d = e.x * normal.x + e.y * normal.y + e.z * normal.z;
  if (std::fabs(d) <= 0.01f) {
    // Nearly perpendicular: a crease. File it apart, replacing whatever an
    // earlier crease left under that key. The offset wraps like the host's
    // 32-bit arithmetic instead of overflowing.
    const int32_t crease =
        static_cast<int32_t>(static_cast<uint32_t>(surface) + static_cast<uint32_t>(kPerpendicularSurfaceOffset));
    FileNormal(last_key_, crease, next);
    record_.normals.push_back(normal);
    surface_ids_.push_back(crease);
  } else {
    // Same or opposite direction: the corner shares the normal filed first.
    surface_ids_.push_back(surface);
  }
}

void StreamBuilder::AddNormalIndex(uint32_t corner) {
  Flush();
  const size_t count = std::min(corner_keys_.size(), surface_ids_.size());
  if (corner == 0 || corner > count) ThrowIndex("normal index", corner, count);
  // Only calls that break the vertex/normal pairing can miss; they get the
  // first normal, and nothing is filed under the missing key.
  int32_t const* normal = FindNormal(corner_keys_[corner - 1], surface_ids_[corner - 1]);
  record_.normal_indices.push_back(normal ? *normal : 0);
}

void StreamBuilder::AddCorners(Vec3<float> const* positions, Vec3<float> const* normals, int32_t const* surfaces,
                               size_t count) {
  // Everything the loop appends to is made room for first: a corner adds at
  // most one key, one mesh vertex and one normal.
  Grow(corner_keys_, count);
  Grow(surface_ids_, count);
  Grow(keys_, count + 1);
  Grow(record_.mesh_vertices, count);
  Grow(record_.normals, count);
  const size_t slots = SlotsFor(keys_.size() + count + 1);
  if (slots > slots_.size()) ResizeSlots(slots);
  for (size_t i = 0; i < count; ++i) {
    AddVertex(positions[i]);
    AddNormal(normals[i], surfaces[i]);
  }
}

void StreamBuilder::AddUvws(Vec3<float> const* uvws, size_t count) {
  record_.uvws.insert(record_.uvws.end(), uvws, uvws + count);
}

void StreamBuilder::AddVertexIndices(uint32_t const* corners, size_t count) {
  Flush();
  const size_t n = corner_keys_.size();
  for (size_t i = 0; i < count; ++i)
    if (corners[i] == 0 || corners[i] > n) ThrowIndex("vertex index", corners[i], n);
  Grow(record_.vertex_indices, count);
  for (size_t i = 0; i < count; ++i) {
    const int32_t id = corner_keys_[corners[i] - 1];
    record_.vertex_indices.push_back(keys_[static_cast<size_t>(id)].vertex);
  }
}

void StreamBuilder::AddNormalIndices(uint32_t const* corners, size_t count) {
  Flush();
  const size_t n = std::min(corner_keys_.size(), surface_ids_.size());
  for (size_t i = 0; i < count; ++i)
    if (corners[i] == 0 || corners[i] > n) ThrowIndex("normal index", corners[i], n);
  Grow(record_.normal_indices, count);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t k = corners[i] - 1;
    int32_t const* normal = FindNormal(corner_keys_[k], surface_ids_[k]);
    record_.normal_indices.push_back(normal ? *normal : 0);
  }
}

void StreamBuilder::AddUvwIndices(int32_t const* uvws, size_t count) {
  const size_t n = record_.uvws.size();
  for (size_t i = 0; i < count; ++i)
    if (uvws[i] < 1 || static_cast<size_t>(uvws[i]) > n) ThrowIndex("uvw index", uvws[i], n);
  Grow(record_.uvw_indices, count);
  for (size_t i = 0; i < count; ++i) record_.uvw_indices.push_back(uvws[i] - 1);
}

void StreamBuilder::AddFaces(Face const* faces, size_t count) {
  record_.faces.insert(record_.faces.end(), faces, faces + count);
}

void StreamBuilder::Clear() {
  // The arrays keep their storage for the next definition: the mesh took
  // copies, and appending into pages already touched spares every
  // definition's calls the faults of fresh ones. Unless they are far larger
  // than this definition needed: after one huge definition, the small ones
  // after it must not keep its storage alive.
  const size_t corners = corner_keys_.size() + pending_corners_;
  bool const release = corner_keys_.capacity() > std::max(4 * corners, kKeptCorners);
  // Calls not welded yet go with the rest; the last vertex stays.
  pending_count_ = 0;
  pending_corners_ = 0;
  weld_last_vertex_ = last_vertex_;
  Empty(record_.faces, release);
  Empty(record_.normals, release);
  Empty(record_.uvws, release);
  Empty(record_.mesh_vertices, release);
  Empty(record_.normal_indices, release);
  Empty(record_.uvw_indices, release);
  Empty(record_.vertex_indices, release);
  text_keys_.clear();
  // The table keeps its size for the next definition, unless it is far
  // larger than this one needed: after one huge definition, clearing for
  // every small one must not cost the huge table each time.
  const size_t wanted = SlotsFor(integer_keys_);
  if (slots_.size() > 4 * wanted) {
    keys_.clear();
    ResizeSlots(wanted);
  } else if (integer_keys_ > 0) {
    std::fill(slots_.begin(), slots_.end(), Slot{0});
  }
  integer_keys_ = 0;
  Empty(keys_, release);
  Empty(corner_keys_, release);
  normal_keys_.Clear();
  Empty(surface_ids_, release);
  last_key_ = -1;
  keys_without_vertex_ = 0;
}

}  // namespace Vorlux
