// The geometry of a render target: groups, scatters with their placement
// matrices, material maps and meshes become prototypes (a mesh as a map
// dresses it) and placements. A mesh is read once however often it is
// placed; its arrays are used where the engine keeps them.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>

#include <vorlux/item.h>
#include "material_preview.h"
#include "renderer_readers.h"
#include "texture_image.h"

namespace Vorlux {
namespace Render {
namespace {

constexpr NodeType kMesh = 1, kMaterialMap = 2, kGroup = 3, kScatter = 5, kCompactMesh = 42;
constexpr PinId kInputGeometryPin = 59;
constexpr AttributeId kTransforms = 170;
constexpr AttributeId kVerticesPerPoly = 189, kVertices = 190, kVertexIndices = 120, kPolySlots = 114, kSlotNames = 63;
constexpr AttributeId kNormals = 80, kNormalIndices = 115, kUvs = 184, kUvIndices = 119;
constexpr AttributeId kCompactTriangles = 440, kCompactQuads = 441, kFaceVisibility = 442;
constexpr int kMaxNesting = 64;

Rgb const kDefaultAlbedo{0.7f, 0.7f, 0.7f};  // what a material pin without a material shows

// The mesh's texture coordinates, laid out as its `cornerCount` corners;
// a mesh whose lists do not match has none.
void ReadUvs(ApiNode const* node, size_t cornerCount, MeshGeometry& mesh) {
  auto const* uvs = Array<Vec3<float>>(node, kUvs);
  auto const* uvCorners = Array<int32_t>(node, kUvIndices);
  if (!uvs || uvs->empty() || !uvCorners || uvCorners->size() != cornerCount) return;
  mesh.uvs = uvs->data();
  mesh.uvCount = uvs->size();
  mesh.uvIndices = uvCorners->data();
}

// Fills a mesh node's triangles; false when it has none usable.
bool ReadMesh(ApiNode const* node, MeshGeometry& mesh) {
  mesh.node = node;
  auto const* vertices = Array<Vec3<float>>(node, kVertices);
  if (!vertices || vertices->empty()) return false;
  mesh.vertices = vertices->data();
  mesh.vertexCount = vertices->size();
  int64_t const n = static_cast<int64_t>(vertices->size());
  // A stream or a file may hand over infinities or NaN: triangles with such
  // a corner are left out, so Embree never sees them. `bad` stays empty in
  // the common case, every vertex finite.
  std::vector<char> bad;
  bool any = false;
  for (size_t i = 0; i < vertices->size(); ++i) {
    Vec3<float> const& v = (*vertices)[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      if (bad.empty()) bad.assign(vertices->size(), 0);
      bad[i] = 1;
      continue;
    }
    if (!any) {
      mesh.low = mesh.high = v;
      any = true;
    }
    mesh.low = {std::min(mesh.low.x, v.x), std::min(mesh.low.y, v.y), std::min(mesh.low.z, v.z)};
    mesh.high = {std::max(mesh.high.x, v.x), std::max(mesh.high.y, v.y), std::max(mesh.high.z, v.z)};
  }
  if (!any) return false;
  mesh.nonFiniteVertices = !bad.empty();
  auto valid = [n, &bad](int32_t i) { return i >= 0 && i < n && (bad.empty() || !bad[size_t(i)]); };

  if (node->type() == kCompactMesh) {
    auto const* tris = Array<Vec3<int32_t>>(node, kCompactTriangles);
    auto const* quads = Array<Vec4<int32_t>>(node, kCompactQuads);
    auto const* visible = Array<unsigned char>(node, kFaceVisibility);
    size_t face = 0;
    auto shown = [&](size_t f) { return !visible || f >= visible->size() || (*visible)[f] != 0; };
    auto add = [&](int32_t a, int32_t b, int32_t c) {
      if (!valid(a) || !valid(b) || !valid(c)) return;
      mesh.ownIndices.insert(mesh.ownIndices.end(), {a, b, c});
      mesh.triangleSlots.push_back(-1);
    };
    if (tris)
      for (Vec3<int32_t> const& t : *tris)
        if (shown(face++)) add(t.x, t.y, t.z);
    if (quads)
      for (Vec4<int32_t> const& q : *quads)
        if (shown(face++)) add(q.x, q.y, q.z), add(q.x, q.z, q.w);
    mesh.indices = mesh.ownIndices.data();
    mesh.triangleCount = mesh.ownIndices.size() / 3;
    return mesh.triangleCount > 0;
  }

  auto const* corners = Array<int32_t>(node, kVertexIndices);
  if (!corners || corners->empty()) return false;
  auto const* perPoly = Array<int32_t>(node, kVerticesPerPoly);
  auto const* slots = Array<int32_t>(node, kPolySlots);
  if (auto const* names = Array<std::string>(node, kSlotNames)) mesh.slotNames = *names;
  int32_t const slotCount = static_cast<int32_t>(mesh.slotNames.size());
  auto slotOf = [&](size_t poly) {
    int32_t s = slots && poly < slots->size() ? (*slots)[poly] : -1;
    return s >= 0 && s < slotCount ? s : -1;
  };

  // Corner normals, laid out as the corners are.
  auto const* normals = Array<Vec3<float>>(node, kNormals);
  auto const* normalCorners = Array<int32_t>(node, kNormalIndices);
  if (!normals || normals->empty() || !normalCorners || normalCorners->size() != corners->size())
    normalCorners = nullptr;
  int64_t const normalCount = normals ? int64_t(normals->size()) : 0;
  auto normalAt = [&](size_t corner) {
    int32_t k = (*normalCorners)[corner];
    if (k < 0 || k >= normalCount) return -1;
    Vec3<float> const& v = (*normals)[size_t(k)];
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) ? k : -1;
  };
  if (normalCorners) {
    mesh.normals = normals->data();
    mesh.normalCount = normals->size();
  }

  // The common case, every polygon a triangle with good corners: the
  // mesh's own index list is the triangle list.
  bool allTriangles =
      corners->size() % 3 == 0 && (!perPoly || perPoly->empty() ||
                                   (perPoly->size() * 3 == corners->size() &&
                                    std::all_of(perPoly->begin(), perPoly->end(), [](int32_t k) { return k == 3; })));
  ReadUvs(node, corners->size(), mesh);
  if (allTriangles && std::all_of(corners->begin(), corners->end(), valid)) {
    mesh.indices = corners->data();
    mesh.triangleCount = corners->size() / 3;
    mesh.triangleSlots.resize(mesh.triangleCount);
    for (size_t t = 0; t < mesh.triangleCount; ++t) mesh.triangleSlots[t] = slotOf(t);
    if (normalCorners) {
      bool allValid = true;
      for (size_t c = 0; c < normalCorners->size() && allValid; ++c) allValid = normalAt(c) >= 0;
      if (allValid) {
        mesh.normalIndices = normalCorners->data();
      } else {
        mesh.ownNormalIndices.resize(normalCorners->size());
        for (size_t c = 0; c < normalCorners->size(); ++c) mesh.ownNormalIndices[c] = normalAt(c);
        mesh.normalIndices = mesh.ownNormalIndices.data();
      }
    }
    return true;
  }

  // Polygons fanned into triangles; triangles with a bad corner, and
  // polygons running past the index list, are left out.
  size_t at = 0;
  size_t polys = perPoly && !perPoly->empty() ? perPoly->size() : corners->size() / 3;
  for (size_t p = 0; p < polys; ++p) {
    int32_t k = perPoly && !perPoly->empty() ? (*perPoly)[p] : 3;
    if (k < 3 || at + size_t(k) > corners->size()) {
      at += k > 0 ? size_t(k) : 0;
      if (at > corners->size()) break;
      continue;
    }
    for (int32_t i = 1; i + 1 < k; ++i) {
      int32_t a = (*corners)[at], b = (*corners)[at + i], c = (*corners)[at + i + 1];
      if (!valid(a) || !valid(b) || !valid(c)) continue;
      mesh.ownIndices.insert(mesh.ownIndices.end(), {a, b, c});
      mesh.triangleSlots.push_back(slotOf(p));
      if (mesh.uvIndices)
        mesh.triangleCorners.insert(mesh.triangleCorners.end(),
                                    {uint32_t(at), uint32_t(at + size_t(i)), uint32_t(at + size_t(i) + 1)});
      if (normalCorners)
        mesh.ownNormalIndices.insert(mesh.ownNormalIndices.end(),
                                     {normalAt(at), normalAt(at + size_t(i)), normalAt(at + size_t(i) + 1)});
    }
    at += size_t(k);
  }
  mesh.indices = mesh.ownIndices.data();
  mesh.triangleCount = mesh.ownIndices.size() / 3;
  if (normalCorners) mesh.normalIndices = mesh.ownNormalIndices.data();
  return mesh.triangleCount > 0;
}

// True when `m` is finite and keeps the mesh's box finite: a placement
// that would not (an infinite or NaN entry, or a scale that overflows) is
// left out rather than handed to Embree.
bool FinitePlacement(MeshGeometry const& mesh, Matrix<float> const& m) {
  for (auto const& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  for (int corner = 0; corner < 8; ++corner) {
    float p[3] = {corner & 1 ? mesh.high.x : mesh.low.x, corner & 2 ? mesh.high.y : mesh.low.y,
                  corner & 4 ? mesh.high.z : mesh.low.z};
    for (int r = 0; r < 3; ++r)
      if (!std::isfinite(m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3])) return false;
  }
  return true;
}

// A material's colour, image and opacity; the default grey, opaque, for
// none. An image that cannot be read shows as the colour that stands for
// its file.
void MaterialLook(ApiNode const* material, SceneInput& out, Rgb& colour, int32_t& texture, float& opacity) {
  colour = kDefaultAlbedo;
  opacity = 1;
  texture = -1;
  if (!material) return;
  Preview::TextureLook look;
  if (Preview::BaseTexture(material, look)) {
    if (!out.images) out.images = std::make_shared<TextureCache>();
    if (TextureImage const* image = out.images->Get(look.path, look.gamma)) {
      texture = int32_t(out.textures.size());
      out.textures.push_back(SurfaceTexture{image, look.uv, look.power});
    }
  }
  float rgb[3];
  Preview::BaseColour(material, rgb, opacity);
  colour = Sanitize({rgb[0], rgb[1], rgb[2]});
  opacity = std::clamp(Finite(opacity, 1), 0.f, 1.f);
}

class GeometryReader {
 public:
  explicit GeometryReader(SceneInput& out) : out_(out) {}

  void Walk(ApiNode const* node, Matrix<float> const& world, ApiNode const* map, int depth) {
    if (!node || depth > kMaxNesting || full_) return;
    switch (node->type()) {
      case kGroup:
        for (uint32_t i = 0; i < node->pinCount(); ++i)
          if (node->pinTypeIx(i) == PT_GEOMETRY) Walk(node->inputNodeIx(i), world, map, depth + 1);
        return;
      case kMaterialMap: Walk(node->inputNode(kInputGeometryPin), world, node, depth + 1); return;
      case kScatter: {
        auto const* transforms = Array<Matrix<float>>(node, kTransforms);
        if (!transforms || transforms->empty()) return;
        ApiNode const* child = node->inputNode(kInputGeometryPin);
        // A scatter of a (mapped) mesh, the common case: one prototype for
        // all its placements.
        ApiNode const* childMap = map;
        ApiNode const* leaf = child;
        if (leaf && leaf->type() == kMaterialMap) {
          childMap = leaf;
          leaf = leaf->inputNode(kInputGeometryPin);
        }
        if (leaf && (leaf->type() == kMesh || leaf->type() == kCompactMesh)) {
          int64_t proto = PrototypeOf(leaf, childMap);
          if (proto < 0) return;
          for (Matrix<float> const& t : *transforms) Place(uint32_t(proto), world * t);
          return;
        }
        for (Matrix<float> const& t : *transforms) Walk(child, world * t, map, depth + 1);
        return;
      }
      case kMesh:
      case kCompactMesh: {
        int64_t proto = PrototypeOf(node, map);
        if (proto >= 0) Place(uint32_t(proto), world);
        return;
      }
      default: return;  // nothing this renderer can draw
    }
  }

  bool full() const { return full_; }

 private:
  void Place(uint32_t proto, Matrix<float> const& m) {
    if (!FinitePlacement(out_.meshes[out_.prototypes[proto].mesh], m)) return;
    if (out_.placements.size() >= kMaxPlacements) {
      full_ = true;
      return;
    }
    out_.placements.push_back(Placement{proto, m});
  }

  // The prototype of a mesh under a material map; -1 for a mesh without
  // usable triangles.
  int64_t PrototypeOf(ApiNode const* meshNode, ApiNode const* map) {
    auto key = std::make_pair(meshNode, map);
    auto found = prototypes_.find(key);
    if (found != prototypes_.end()) return found->second;
    int64_t mesh = MeshOf(meshNode);
    int64_t index = -1;
    if (mesh >= 0) {
      Prototype p;
      p.mesh = uint32_t(mesh);
      p.unslotted = kDefaultAlbedo;
      // The map's slot inputs carry the slot names as their labels (their
      // names may have a " 2" added to stay unique).
      for (std::string const& slot : out_.meshes[size_t(mesh)].slotNames) {
        ApiNode const* material = nullptr;
        if (map)
          for (uint32_t i = 0; i < map->pinCount(); ++i)
            if (map->pinTypeIx(i) == PT_MATERIAL && slot == map->pinLabelIx(i)) {
              material = map->inputNodeIx(i);
              break;
            }
        Rgb colour;
        float opacity;
        int32_t texture;
        MaterialLook(material, out_, colour, texture, opacity);
        p.slotColours.push_back(colour);
        p.slotTextures.push_back(texture);
        p.slotOpacity.push_back(opacity);
      }
      index = int64_t(out_.prototypes.size());
      out_.prototypes.push_back(std::move(p));
    }
    prototypes_.emplace(key, index);
    return index;
  }

  int64_t MeshOf(ApiNode const* node) {
    auto found = meshes_.find(node);
    if (found != meshes_.end()) return found->second;
    MeshGeometry mesh;
    int64_t index = -1;
    if (ReadMesh(node, mesh)) {
      index = int64_t(out_.meshes.size());
      out_.meshes.push_back(std::move(mesh));
      // ownIndices moved with the mesh: point at its new home.
      MeshGeometry& m = out_.meshes.back();
      if (!m.ownIndices.empty()) m.indices = m.ownIndices.data();
      if (!m.ownNormalIndices.empty()) m.normalIndices = m.ownNormalIndices.data();
    }
    meshes_.emplace(node, index);
    return index;
  }

  SceneInput& out_;
  std::unordered_map<ApiNode const*, int64_t> meshes_;
  std::map<std::pair<ApiNode const*, ApiNode const*>, int64_t> prototypes_;
  bool full_ = false;
};

}  // namespace

// Nested scatters multiply; beyond this many instances the scene would not
// fit in memory anyway.
size_t const kMaxPlacements = size_t(1) << 24;

bool ReadGeometry(ApiNode const* node, SceneInput& out) {
  GeometryReader reader(out);
  reader.Walk(node, gIdentityMatrixF, nullptr, 0);
  return !reader.full();
}

}  // namespace Render
}  // namespace Vorlux
