// Reading a render target for the scene renderer: the geometry below its
// mesh pin (groups, scatters with their placement matrices, material maps,
// meshes), the camera, the environment, the film resolution, the kernel's
// sample count and the imager's exposure. Everything is read once, before
// any ray is traced.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <variant>

#include "item_impl.h"
#include "material_preview.h"
#include "renderer_scene.h"
#include "vorlux/item.h"

namespace Vorlux {
namespace Render {
namespace {

// Render-target pins.
constexpr PinId kCameraPin = 19;
constexpr PinId kEnvironmentPin = 43;
constexpr PinId kVisibleEnvironmentPin = 303;
constexpr PinId kGeometryPin = 111;
constexpr PinId kFilmPin = 311;
constexpr PinId kImagerPin = 78;
constexpr PinId kKernelPin = 89;
constexpr PinId kResolutionPin = 198;
constexpr PinId kMaxSamplesPin = 108;
constexpr PinId kExposurePin = 415;

// Geometry node types and their ids.
constexpr NodeType kMesh = 1, kMaterialMap = 2, kGroup = 3, kScatter = 5, kCompactMesh = 42;
constexpr PinId kInputGeometryPin = 59;
constexpr AttributeId kTransforms = 170;
constexpr AttributeId kVerticesPerPoly = 189, kVertices = 190, kVertexIndices = 120, kPolySlots = 114,
                      kSlotNames = 63;
constexpr AttributeId kCompactTriangles = 440, kCompactQuads = 441, kFaceVisibility = 442;

// Environments.
constexpr NodeType kDaylight = 14, kTextureEnvironment = 37;
constexpr NodeType kColourCorrection = 51, kTextureLayer = 80;
constexpr PinId kTexturePin = 240, kPowerPin = 138, kSunDirectionPin = 231, kNorthOffsetPin = 120,
                kSkyColourPin = 217, kSunsetColourPin = 232, kGroundColourPin = 331, kStrengthPin = 411;
constexpr AttributeId kFilePath = 34, kValue = 185;

// Cameras.
constexpr NodeType kThinLens = 13, kPanoramic = 62;

constexpr uint32_t kMaxSide = 16384;
constexpr uint32_t kDefaultSampleCap = 4;
constexpr uint32_t kMaxSampleCap = 4096;
constexpr int kMaxNesting = 64;
// Nested scatters multiply; beyond this many instances the scene would not
// fit in memory anyway.
constexpr size_t kMaxPlacements = size_t(1) << 27;

Rgb const kDefaultAlbedo{0.7f, 0.7f, 0.7f};  // what a material pin without a material shows

template <typename T>
std::vector<T> const* Array(ApiNode const* node, AttributeId id) {
  detail::ItemImpl const* d = detail::LiveNode(node);
  detail::AttributeValue const* a = d ? d->findAttr(id) : nullptr;
  return a ? std::get_if<std::vector<T>>(&a->values) : nullptr;
}

Rgb Scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
Rgb FromVec(Vec3<float> v) { return {v.x, v.y, v.z}; }
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
Rgb Sanitize(Rgb c) { return {std::max(0.f, Finite(c.r, 0)), std::max(0.f, Finite(c.g, 0)), std::max(0.f, Finite(c.b, 0))}; }

Vec3<float> Normalized(Vec3<float> v, Vec3<float> fallback) {
  float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  if (!(len > 0) || !std::isfinite(len)) return fallback;
  return {v.x / len, v.y / len, v.z / len};
}

// --- geometry

// Fills a mesh node's triangles; false when it has none usable.
bool ReadMesh(ApiNode const* node, MeshGeometry& mesh) {
  mesh.node = node;
  auto const* vertices = Array<Vec3<float>>(node, kVertices);
  if (!vertices || vertices->empty()) return false;
  mesh.vertices = vertices->data();
  mesh.vertexCount = vertices->size();
  int64_t const n = static_cast<int64_t>(vertices->size());
  auto valid = [n](int32_t i) { return i >= 0 && i < n; };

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

  // The common case, every polygon a triangle with good corners: the
  // mesh's own index list is the triangle list.
  bool allTriangles = corners->size() % 3 == 0 &&
                      (!perPoly || perPoly->empty() ||
                       (perPoly->size() * 3 == corners->size() &&
                        std::all_of(perPoly->begin(), perPoly->end(), [](int32_t k) { return k == 3; })));
  if (allTriangles && std::all_of(corners->begin(), corners->end(), valid)) {
    mesh.indices = corners->data();
    mesh.triangleCount = corners->size() / 3;
    mesh.triangleSlots.resize(mesh.triangleCount);
    for (size_t t = 0; t < mesh.triangleCount; ++t) mesh.triangleSlots[t] = slotOf(t);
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
    }
    at += size_t(k);
  }
  mesh.indices = mesh.ownIndices.data();
  mesh.triangleCount = mesh.ownIndices.size() / 3;
  return mesh.triangleCount > 0;
}

Rgb MaterialColour(ApiNode const* material) {
  if (!material) return kDefaultAlbedo;
  float rgb[3];
  float opacity = 1;
  Preview::BaseColour(material, rgb, opacity);
  return {rgb[0], rgb[1], rgb[2]};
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
      case kMaterialMap:
        Walk(node->inputNode(kInputGeometryPin), world, node, depth + 1);
        return;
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
      default:
        return;  // nothing this renderer can draw
    }
  }

  bool full() const { return full_; }

 private:
  void Place(uint32_t proto, Matrix<float> const& m) {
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
        p.slotColours.push_back(Sanitize(MaterialColour(material)));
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
    }
    meshes_.emplace(node, index);
    return index;
  }

  SceneInput& out_;
  std::unordered_map<ApiNode const*, int64_t> meshes_;
  std::map<std::pair<ApiNode const*, ApiNode const*>, int64_t> prototypes_;
  bool full_ = false;
};

// --- camera

Camera ReadCamera(ApiNode const* node) {
  Camera c;
  if (!node || (node->type() != kThinLens && node->type() != kPanoramic)) return c;
  c.position = node->getPinFloat3(133);
  c.target = node->getPinFloat3(235);
  c.up = node->getPinFloat3(248);
  c.nearClip = std::max(0.f, Finite(node->getPinFloat(116), 0));
  if (node->type() == kPanoramic) {
    c.kind = Camera::Panoramic;
    c.panoFovX = std::clamp(Finite(node->getPinFloat(54), 360), 1.f, 360.f);
    c.panoFovY = std::clamp(Finite(node->getPinFloat(55), 180), 1.f, 180.f);
    return c;
  }
  c.kind = node->getPinBool(127) ? Camera::Orthographic : Camera::Perspective;
  c.fovDegrees = std::clamp(Finite(node->getPinFloat(53), 39.6f), 0.0001f, 179.9f);
  c.orthoWidth = std::max(1e-6f, Finite(node->getPinFloat(209), 17.6f));
  Vec2<float> shift = node->getPinFloat2(95);
  c.lensShift = {Finite(shift.x, 0), Finite(shift.y, 0)};
  // The aperture is the lens radius in centimetres.
  c.apertureRadius = std::max(0.f, Finite(node->getPinFloat(8), 0)) / 100.f;
  c.autofocus = node->getPinBool(12);
  c.focalDepth = std::max(1e-4f, Finite(node->getPinFloat(51), 1.118f));
  return c;
}

// --- environment

// The colour a texture pin shows: a colour or value node's value, an
// image's stand-in colour, through colour corrections and layers.
Rgb TextureColour(ApiNode const* node, PinId pin, int depth = 0) {
  ApiNode const* in = node->inputNode(pin);
  if (!in || depth > 8) return FromVec(node->getPinFloat3(pin));
  if (in->hasAttr(kFilePath)) {
    float rgb[3];
    Preview::PathColour(in->getString(kFilePath), rgb);
    float power = in->hasPin(kPowerPin) ? in->getPinFloat(kPowerPin) : 1;
    return Scale({rgb[0], rgb[1], rgb[2]}, power);
  }
  if (in->type() == kColourCorrection) return TextureColour(in, kTexturePin, depth + 1);
  if (in->type() == kTextureLayer) return Scale(TextureColour(in, kTexturePin, depth + 1), in->getPinFloat(kStrengthPin));
  if (in->hasAttr(kValue)) return FromVec(in->getFloat3(kValue));
  return FromVec(node->getPinFloat3(pin));
}

// Light of the sun relative to the sky: a face square to the sun gets this
// many times the power of the daylight.
constexpr float kSunStrength = 1.2f;

struct EnvironmentLook {
  Environment light;
  Rgb above, below;
  bool split = false;
};

EnvironmentLook ReadEnvironment(ApiNode const* node) {
  EnvironmentLook e;
  if (!node) return e;
  float power = std::max(0.f, Finite(node->getPinFloat(kPowerPin), 1));
  if (node->type() == kDaylight) {
    Rgb sky = FromVec(node->getPinFloat3(kSkyColourPin));
    Rgb ground = FromVec(node->getPinFloat3(kGroundColourPin));
    // A texture or colour on the daylight replaces its sky; the sun stays.
    if (node->inputNode(kTexturePin)) sky = ground = TextureColour(node, kTexturePin);
    e.light.sky = Sanitize(Scale(sky, power));
    e.light.ground = Sanitize(Scale(ground, power));
    e.above = e.light.sky;
    e.below = e.light.ground;
    e.split = true;
    Vec3<float> d = Normalized(node->getPinFloat3(kSunDirectionPin), {0, 1, 0});
    // North offset: a fraction of a half turn about the vertical.
    float a = Finite(node->getPinFloat(kNorthOffsetPin), 0) * 3.14159265f;
    float ca = std::cos(a), sa = std::sin(a);
    d = {ca * d.x + sa * d.z, d.y, -sa * d.x + ca * d.z};
    if (d.y > 0) {
      // Warmer as the sun nears the horizon.
      Rgb sunset = Sanitize(FromVec(node->getPinFloat3(kSunsetColourPin)));
      float t = std::clamp(1 - d.y / 0.35f, 0.f, 1.f);
      Rgb tint{1 + t * (sunset.r - 1), 1 + t * (sunset.g - 1), 1 + t * (sunset.b - 1)};
      e.light.hasSun = true;
      e.light.sunDirection = d;
      e.light.sun = Sanitize(Scale(tint, kSunStrength * power));
    }
    return e;
  }
  if (node->type() == kTextureEnvironment) {
    Rgb c = Sanitize(Scale(TextureColour(node, kTexturePin), power));
    e.light.sky = e.light.ground = e.above = e.below = c;
    return e;
  }
  return e;  // black, or a kind without light
}

}  // namespace

uint64_t SceneInput::triangles() const {
  uint64_t n = 0;
  for (MeshGeometry const& m : meshes) n += m.triangleCount;
  return n;
}

bool ReadRenderTarget(ApiNode const* rt, uint32_t maxSamples, SceneInput& out, std::string& error) {
  out = SceneInput();
  if (!detail::LiveNode(rt)) {
    error = "no render target";
    return false;
  }
  // 1. Film resolution: the film node's, else the render target's own.
  ApiNode const* film = rt->inputNode(kFilmPin);
  Vec2<int32_t> res = film && film->hasPin(kResolutionPin) ? film->getPinInt2(kResolutionPin)
                                                           : rt->getPinInt2(kResolutionPin);
  if (res.x < 1 || res.y < 1 || uint32_t(res.x) > kMaxSide || uint32_t(res.y) > kMaxSide) {
    error = "resolution " + std::to_string(res.x) + " x " + std::to_string(res.y) +
            " is beyond the renderer's limits (1 to " + std::to_string(kMaxSide) + " pixels a side)";
    return false;
  }
  out.width = uint32_t(res.x);
  out.height = uint32_t(res.y);

  // 2. Samples: what the kernel asks for, up to the request's cap.
  uint32_t cap = maxSamples == 0 ? kDefaultSampleCap : std::min(maxSamples, kMaxSampleCap);
  ApiNode const* kernel = rt->inputNode(kKernelPin);
  int32_t wanted = kernel && kernel->hasPin(kMaxSamplesPin) ? kernel->getPinInt(kMaxSamplesPin) : int32_t(cap);
  out.samples = std::clamp<uint32_t>(uint32_t(std::max(1, wanted)), 1, cap);

  // 3. Imager exposure.
  ApiNode const* imager = rt->inputNode(kImagerPin);
  out.exposure = imager && imager->hasPin(kExposurePin) ? std::max(0.f, Finite(imager->getPinFloat(kExposurePin), 1)) : 1;

  // 4. Camera and environment; the visible environment, when set, is what
  // the camera sees where it hits nothing.
  out.camera = ReadCamera(rt->inputNode(kCameraPin));
  EnvironmentLook light = ReadEnvironment(rt->inputNode(kEnvironmentPin));
  out.lighting = light.light;
  ApiNode const* visible = rt->inputNode(kVisibleEnvironmentPin);
  EnvironmentLook seen = visible ? ReadEnvironment(visible) : light;
  out.background = seen.above;
  out.backgroundBelow = seen.below;
  out.backgroundSplit = seen.split;

  // 5. Geometry.
  GeometryReader reader(out);
  reader.Walk(rt->inputNode(kGeometryPin), gIdentityMatrixF, nullptr, 0);
  if (reader.full()) {
    error = "the scene has more than " + std::to_string(kMaxPlacements) + " placements";
    return false;
  }
  return true;
}

}  // namespace Render
}  // namespace Vorlux
