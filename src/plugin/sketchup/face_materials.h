#pragma once
// The material painted on each host face of a definition's mesh: face id ->
// mirrored material (null for none), as the last stream left it and as
// set_material changed it since.
//
// A definition of a million triangles has about half a million faces, and an
// ordered map spends a tree node of some 64 bytes on each. Here a face costs
// 8 bytes: an array sorted by face id of (face id, index into a small table
// of the distinct materials), built once per stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Vorlux {

class SuMaterial;

class FaceMaterials {
 public:
  using MaterialPtr = std::shared_ptr<SuMaterial>;

  // 1 when the face has an entry, else 0 (as a map's count).
  size_t count(int32_t face_id) const { return Find(face_id) ? 1 : 0; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The face's material; null when it has none or no entry.
  MaterialPtr Get(int32_t face_id) const;
  // Gives the face `material`, creating its entry when missing.
  void Set(int32_t face_id, MaterialPtr const& material);
  // Replaces everything by the faces of one stream, in stream order: a face
  // named twice keeps the later material, as successive map writes would.
  void Assign(std::vector<std::pair<int32_t, MaterialPtr>> const& faces);
  void clear();

 private:
  struct Entry {
    int32_t face_id;
    uint32_t material;  // index into materials_; 0 is no material
  };

  Entry const* Find(int32_t face_id) const;
  // The table index of `material`, added when new. Null is 0.
  uint32_t IndexOf(MaterialPtr const& material);
  void Release(uint32_t index);

  std::vector<Entry> entries_;                             // sorted by face id, one per face
  std::vector<MaterialPtr> materials_;                     // by index; [0] stays null
  std::vector<size_t> uses_;                               // faces per index, so unused ones let go
  std::unordered_map<SuMaterial const*, uint32_t> index_;  // material -> index
};

}  // namespace Vorlux
