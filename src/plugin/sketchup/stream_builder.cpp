#include "sketchup/stream_builder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vorlux {
namespace {

// Far beyond any real definition; keeps a wild warm-up count from
// reserving gigabytes.
constexpr size_t kMaxReserve = size_t{1} << 24;

[[noreturn]] void ThrowIndex(const char* what, int64_t number, size_t count) {
  throw std::out_of_range(std::string(what) + ": " + std::to_string(number) +
                          " is not between 1 and " + std::to_string(count));
}

}  // namespace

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
}

int32_t StreamBuilder::KeyId(const Vec3<float>& position) {
  const int32_t next = static_cast<int32_t>(key_vertex_.size());
  bool inserted = false;
  int32_t id;
  WeldKey::Position key;
  if (WeldKey::OfPosition(position, &key)) {
    id = position_keys_.FindOrInsert(key, next, &inserted);
  } else {
    auto result = text_keys_.emplace(WeldKey::Text(position), next);
    inserted = result.second;
    id = result.first->second;
  }
  if (inserted) key_vertex_.push_back(-1);
  return id;
}

void StreamBuilder::AddVertex(const Vec3<float>& position) {
  const int32_t id = KeyId(position);
  int32_t& vertex = key_vertex_[static_cast<size_t>(id)];
  if (vertex < 0) {
    vertex = static_cast<int32_t>(record_.mesh_vertices.size());
    record_.mesh_vertices.push_back(position);
  }
  corner_keys_.push_back(id);
  last_vertex_ = position;
  last_key_ = id;
}

void StreamBuilder::AddNormal(const Vec3<float>& normal, int32_t surface) {
  // A normal sent before any vertex of this stream is filed under the last
  // vertex of the previous one, as the text rule keys it.
  if (last_key_ < 0) last_key_ = KeyId(last_vertex_);

  const int32_t next = static_cast<int32_t>(record_.normals.size());
  bool inserted = false;
  const int32_t existing = normal_keys_.FindOrInsert({last_key_, surface}, next, &inserted);
  if (inserted) {
    record_.normals.push_back(normal);
    surface_ids_.push_back(surface);
    return;
  }

  const Vec3<float>& e = record_.normals[static_cast<size_t>(existing)];
  const float d = e.x * normal.x + e.y * normal.y + e.z * normal.z;
  if (std::fabs(d) <= 0.01f) {
    // Nearly perpendicular: a crease. File it apart, replacing whatever an
    // earlier crease left under that key. The offset wraps like the host's
    // 32-bit arithmetic instead of overflowing.
    const int32_t crease = static_cast<int32_t>(static_cast<uint32_t>(surface) +
                                                static_cast<uint32_t>(kPerpendicularSurfaceOffset));
    normal_keys_.FindOrInsert({last_key_, crease}, next, &inserted) = next;
    record_.normals.push_back(normal);
    surface_ids_.push_back(crease);
  } else {
    // Same or opposite direction: the corner shares the normal filed first.
    surface_ids_.push_back(surface);
  }
}

void StreamBuilder::AddVertexIndex(uint32_t corner) {
  if (corner == 0 || corner > corner_keys_.size())
    ThrowIndex("vertex index", corner, corner_keys_.size());
  const int32_t id = corner_keys_[corner - 1];
  record_.vertex_indices.push_back(key_vertex_[static_cast<size_t>(id)]);
}

void StreamBuilder::AddNormalIndex(uint32_t corner) {
  const size_t count = std::min(corner_keys_.size(), surface_ids_.size());
  if (corner == 0 || corner > count) ThrowIndex("normal index", corner, count);
  const NormalKey key{corner_keys_[corner - 1], surface_ids_[corner - 1]};
  // Only calls that break the vertex/normal pairing can miss; they get the
  // first normal, and nothing is filed under the missing key.
  const int32_t* normal = normal_keys_.Find(key);
  record_.normal_indices.push_back(normal ? *normal : 0);
}

void StreamBuilder::AddUvwIndex(int32_t uvw) {
  const size_t count = record_.uvws.size();
  if (uvw < 1 || static_cast<size_t>(uvw) > count)
    ThrowIndex("uvw index", uvw, count);
  record_.uvw_indices.push_back(uvw - 1);
}

void StreamBuilder::Clear() {
  record_.faces.clear();
  record_.normals.clear();
  record_.uvws.clear();
  record_.mesh_vertices.clear();
  record_.normal_indices.clear();
  record_.uvw_indices.clear();
  record_.vertex_indices.clear();
  position_keys_.Clear();
  text_keys_.clear();
  key_vertex_.clear();
  corner_keys_.clear();
  normal_keys_.Clear();
  surface_ids_.clear();
  last_key_ = -1;
}

}  // namespace Vorlux
