#include "sketchup/face_materials.h"

#include <algorithm>

namespace Vorlux {

FaceMaterials::Entry const* FaceMaterials::Find(int32_t face_id) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), face_id,
                             [](Entry const& e, int32_t id) { return e.face_id < id; });
  return it != entries_.end() && it->face_id == face_id ? &*it : nullptr;
}

FaceMaterials::MaterialPtr FaceMaterials::Get(int32_t face_id) const {
  Entry const* e = Find(face_id);
  return e && e->material != 0 ? materials_[e->material] : nullptr;
}

uint32_t FaceMaterials::IndexOf(MaterialPtr const& material) {
  if (!material) return 0;
  if (materials_.empty()) {
    materials_.emplace_back();
    uses_.push_back(0);
  }
  auto found = index_.find(material.get());
  if (found != index_.end()) return found->second;
  // A released index is taken again before the table grows.
  uint32_t index = 0;
  for (uint32_t i = 1; i < materials_.size(); ++i) {
    if (!materials_[i]) {
      index = i;
      break;
    }
  }
  if (index == 0) {
    index = static_cast<uint32_t>(materials_.size());
    materials_.emplace_back();
    uses_.push_back(0);
  }
  materials_[index] = material;
  index_.emplace(material.get(), index);
  return index;
}

void FaceMaterials::Release(uint32_t index) {
  if (index == 0 || --uses_[index] > 0) return;
  // No face uses it any more: let the material go, as a map entry would.
  index_.erase(materials_[index].get());
  materials_[index].reset();
}

void FaceMaterials::Set(int32_t face_id, MaterialPtr const& material) {
  const uint32_t index = IndexOf(material);
  if (index != 0) ++uses_[index];
  auto it = std::lower_bound(entries_.begin(), entries_.end(), face_id,
                             [](Entry const& e, int32_t id) { return e.face_id < id; });
  if (it != entries_.end() && it->face_id == face_id) {
    const uint32_t previous = it->material;
    it->material = index;
    Release(previous);
    return;
  }
  entries_.insert(it, Entry{face_id, index});
}

void FaceMaterials::Assign(std::vector<std::pair<int32_t, MaterialPtr>> const& faces) {
  clear();
  // Entries in stream order, then sorted by face id keeping stream order
  // among equal ids, so that the last of them is the later write.
  std::vector<Entry> all;
  all.reserve(faces.size());
  for (auto const& face : faces) all.push_back(Entry{face.first, IndexOf(face.second)});
  std::stable_sort(all.begin(), all.end(), [](Entry const& a, Entry const& b) { return a.face_id < b.face_id; });
  // One entry per face: the last of each run.
  entries_.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (i + 1 < all.size() && all[i + 1].face_id == all[i].face_id) continue;
    entries_.push_back(all[i]);
    if (all[i].material != 0) ++uses_[all[i].material];
  }
  entries_.shrink_to_fit();
  // Materials only an overwritten entry named go again.
  for (uint32_t i = 1; i < materials_.size(); ++i) {
    if (uses_[i] == 0 && materials_[i]) {
      index_.erase(materials_[i].get());
      materials_[i].reset();
    }
  }
}

void FaceMaterials::clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  materials_.clear();
  uses_.clear();
  index_.clear();
}

}  // namespace Vorlux
