#pragma once
// Builds the geometry stream record as the front end's calls arrive: welds
// positions into distinct mesh vertices, files normals per vertex and surface,
// and resolves the one-based corner numbers of the index calls.
//
// Corners and keys. Every add_vertex is a corner; every distinct vertex key
// (WeldKey) gets a dense key id, and the corner keeps only that id. A normal
// is filed under (key id of the corner's vertex, surface), which is the text
// rule's "vertex key followed by the surface id" without building text.
//
// Lookups are the cost of every call, so: integer keys are found through an
// open-addressing table of 4-byte slots and checked against the full key
// kept per id; the first two surfaces filed at a vertex sit beside the
// vertex itself (most vertices lie on one or two), further ones in a second
// table. Text keys (NaN coordinates only) use an ordinary hash map.
//
// Most new positions miss the table, and a miss is a load from a random slot,
// so the table's size is the cost of a call once it outgrows the second-level
// cache: with 4-byte slots at most three quarters full, a definition of
// 50,000 corners fits in 256 KB. warmup_stream sizes it once, for three
// quarters of the corners announced (about a third weld away), so that it
// does not grow (re-filing every key) while the stream arrives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "sketchup/flat_index_map.h"
#include "sketchup/geometry_stream.h"
#include "sketchup/weld_key.h"

namespace Vorlux {

class StreamBuilder {
 public:
  // Normals at one vertex and surface that are this close to perpendicular
  // are kept apart, under the surface id plus this offset.
  static constexpr int32_t kPerpendicularSurfaceOffset = 100000;
  static constexpr size_t kMinSlots = 64;
  // Storage for this many corners (about 6 MB, with the record's arrays and
  // the weld's) stays between definitions whatever their sizes.
  static constexpr size_t kKeptCorners = size_t{1} << 16;

  StreamBuilder() { ResizeSlots(kMinSlots); }

  GeometryStream& Record() {
    Flush();
    return record_;
  }

  // Reserves room for `vertex_count` corners and `index_count` indices; a hint
  // only, capped so that a wild count cannot exhaust memory.
  void Reserve(size_t vertex_count, size_t index_count);

  // Positions and normals in engine space (see Spaces). They are welded in
  // batches, in call order, before anything reads the weld's results.
  void AddVertex(Vec3<float> const& position) {
    last_vertex_ = position;
    Pending& p = pending_[pending_count_++];
    p.value = position;
    p.is_vertex = true;
    ++pending_corners_;
    if (pending_count_ == kBatch) Flush();
  }
  void AddNormal(Vec3<float> const& normal, int32_t surface) {
    Pending& p = pending_[pending_count_++];
    p.value = normal;
    p.surface = surface;
    p.is_vertex = false;
    if (pending_count_ == kBatch) Flush();
  }
  void AddUvw(Vec3<float> const& uvw) { record_.uvws.push_back(uvw); }

  // One-based corner numbers (and uvw numbers). A number of 0 or past the
  // calls made so far throws std::out_of_range and changes nothing.
  // The vertex and uvw forms are in line: one call per triangle corner.
  void AddVertexIndex(uint32_t corner) {
    Flush();
    if (corner == 0 || corner > corner_keys_.size()) ThrowIndex("vertex index", corner, corner_keys_.size());
    const int32_t id = corner_keys_[corner - 1];
    record_.vertex_indices.push_back(keys_[static_cast<size_t>(id)].vertex);
  }
  void AddNormalIndex(uint32_t corner);
  void AddUvwIndex(int32_t uvw) {
    const size_t count = record_.uvws.size();
    if (uvw < 1 || static_cast<size_t>(uvw) > count) ThrowIndex("uvw index", uvw, count);
    record_.uvw_indices.push_back(uvw - 1);
  }

  void AddFace(Face const& face) { record_.faces.push_back(face); }

  // Bulk forms of the calls above, for a whole run of corners, indices or
  // faces at once: the same weld in the same order, so a stream built in
  // bulk equals the one the single calls build, and the two mix freely.
  // Each checks all it is given before it appends: a number out of range
  // throws std::out_of_range and changes nothing.
  //
  // AddCorners is AddVertex(positions[i]) then AddNormal(normals[i],
  // surfaces[i]) for every i, as the front end pairs them.
  void AddCorners(Vec3<float> const* positions, Vec3<float> const* normals, int32_t const* surfaces, size_t count);
  void AddUvws(Vec3<float> const* uvws, size_t count);
  void AddVertexIndices(uint32_t const* corners, size_t count);
  void AddNormalIndices(uint32_t const* corners, size_t count);
  void AddUvwIndices(int32_t const* uvws, size_t count);
  void AddFaces(Face const* faces, size_t count);

  // Empties everything but the record's name and the last vertex; the
  // arrays keep their storage for the next stream unless it is far larger
  // than this one needed.
  void Clear();

  size_t CornerCount() const { return corner_keys_.size() + pending_corners_; }
  // The surface each add_normal filed its normal under, in call order.
  std::vector<int32_t> const& SurfaceIds() {
    Flush();
    return surface_ids_;
  }
  Vec3<float> const& LastVertex() const { return last_vertex_; }

 private:
  struct NormalKey {
    int32_t vertex_key;
    int32_t surface;
    bool operator==(NormalKey const& o) const { return vertex_key == o.vertex_key && surface == o.surface; }
  };
  struct NormalKeyHash {
    uint64_t operator()(NormalKey const& k) const {
      const uint64_t packed =
          (static_cast<uint64_t>(static_cast<uint32_t>(k.vertex_key)) << 32) | static_cast<uint32_t>(k.surface);
      return packed * 0x9E3779B97F4A7C15ull;
    }
  };
  // What a key id stands for: its key, its mesh vertex and the first two
  // normals filed at it. A position shared by faces of two surfaces (the
  // edge between two faceted faces) is the common case after one surface,
  // and the key's own record is in cache right after its add_vertex, where
  // the table of further surfaces is a random access.
  struct KeyInfo {
    WeldKey::Position key{};  // the integer key (unused for text keys)
    int32_t vertex = -1;      // index into mesh_vertices, -1 for none yet
    int32_t surface = 0;      // the first surface filed at this vertex
    int32_t normal = -1;      // its normal index, -1 for none yet
    int32_t surface2 = 0;     // the second surface filed at this vertex
    int32_t normal2 = -1;     // its normal index, -1 for none yet
  };
  // A slot of the integer-key table is one 32-bit word: 0 when empty, else
  // the key id plus one in the low slot_bits_ bits (ids stay below the
  // capacity, which is 2^slot_bits_) and, above them, the hash bits just
  // below those the slot index takes, as a tag that spares most probes the
  // full key check in keys_.
  using Slot = uint32_t;

  // Calls not welded yet. Each call's weld starts with a load from a random
  // slot of the table; one call at a time, between interpreter frames, each
  // load waits alone. A batch computes every key first and prefetches its
  // slot, so the loads overlap, then welds in call order: the same result.
  // 256 calls (14 KB of pending calls, well within the first-level cache)
  // overlap more of them than 64 did.
  static constexpr int kBatch = 256;
  struct Pending {
    Vec3<float> value;  // position or normal
    int32_t surface;    // a normal's surface
    bool is_vertex;
    bool has_key;  // the position has an integer key (not NaN)
    uint64_t hash;
    WeldKey::Position key;
  };
  // std::out_of_range for an index call's number outside 1..count.
  [[noreturn]] static void ThrowIndex(char const* what, int64_t number, size_t count);
  void Flush() {
    if (pending_count_ > 0) WeldPending();
  }
  void WeldPending();
  // In line in the batch loop: called once per corner, their calls' own
  // cost was a fifth of the weld's instructions.
  [[gnu::always_inline]] inline void WeldVertex(Pending const& p);
  [[gnu::always_inline]] inline void WeldNormal(Vec3<float> const& normal, int32_t surface);

  // The key id of a position, created (without a mesh vertex) when new;
  // `created` tells which.
  int32_t KeyId(Vec3<float> const& position, bool* created);
  [[gnu::always_inline]] inline int32_t IntegerKeyId(WeldKey::Position const& key, uint64_t hash, bool* created);
  int32_t TextKeyId(Vec3<float> const& position, bool* created);
  void ResizeSlots(size_t capacity);
  // The smallest table that holds `keys` keys at most three quarters full.
  static size_t SlotsFor(size_t keys);
  // The tag of a hash, already in place above the id bits: shifting the
  // hash's high word left by slot_bits_ drops the bits the index took.
  uint32_t TagOf(uint64_t hash) const { return static_cast<uint32_t>(hash >> 32) << slot_bits_; }
  // The normal index filed under (key, surface), or null.
  int32_t const* FindNormal(int32_t key, int32_t surface);
  // Files `normal` under (key, surface), replacing an earlier one.
  void FileNormal(int32_t key, int32_t surface, int32_t normal);

  GeometryStream record_;
  std::vector<Slot> slots_;                             // integer key -> key id, open addressing
  size_t slot_mask_ = 0;                                // capacity - 1
  unsigned slot_bits_ = 0;                              // log2 of the capacity
  unsigned slot_shift_ = 64;                            // slot index = hash >> slot_shift_
  size_t slot_limit_ = 0;                               // keys the table takes before it grows
  size_t integer_keys_ = 0;                             // slots in use
  std::unordered_map<std::string, int32_t> text_keys_;  // text key -> key id
  std::vector<KeyInfo> keys_;                           // by key id
  std::vector<int32_t> corner_keys_;                    // one per add_vertex: its key id
  // (key id, surface) -> normal index, for all but each key's first two
  // surfaces
  FlatIndexMap<NormalKey, NormalKeyHash> normal_keys_;
  std::vector<int32_t> surface_ids_;
  Pending pending_[kBatch];
  int pending_count_ = 0;
  size_t pending_corners_ = 0;                 // vertices among them
  Vec3<float> last_vertex_{0.0f, 0.0f, 0.0f};  // of the last call
  // The last vertex as far as the weld has come: a normal sent before any
  // vertex of a stream is filed under it.
  Vec3<float> weld_last_vertex_{0.0f, 0.0f, 0.0f};
  int32_t last_key_ = -1;  // key id of weld_last_vertex_, -1 after a clear
  // Keys made by a normal before any vertex had them; while there are none,
  // every key an add_vertex finds has its mesh vertex already.
  size_t keys_without_vertex_ = 0;
};

}  // namespace Vorlux
