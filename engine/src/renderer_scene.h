// What the scene renderer works from: the render target's state read once
// into plain data (renderer_input.cpp), so that building the ray-query
// scene and tracing never touch nodes. Geometry arrays point into the
// meshes' attribute storage, which nothing changes while a request runs
// (requests are synchronous on the caller's thread).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {
class ApiNode;
namespace Render {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

// One mesh node's triangles, in the mesh's own space.
struct MeshGeometry {
  ApiNode const* node = nullptr;
  Vec3<float> const* vertices = nullptr;
  size_t vertexCount = 0;
  // Triangle corners: either the mesh's own index list (every polygon a
  // triangle) or `ownIndices` (polygons fanned, bad corners dropped).
  int32_t const* indices = nullptr;
  size_t triangleCount = 0;
  std::vector<int32_t> ownIndices;
  // Corner normals (the mesh's own, in its space), when it has them: three
  // indices into `normals` per triangle, -1 for a corner without one.
  Vec3<float> const* normals = nullptr;
  size_t normalCount = 0;
  int32_t const* normalIndices = nullptr;
  std::vector<int32_t> ownNormalIndices;
  // Texture coordinates (the mesh's own, laid out as its corners), when it
  // has them; `triangleCorners` gives each triangle's three corners where
  // polygons were fanned (empty: triangle t has corners 3t, 3t+1, 3t+2).
  Vec3<float> const* uvs = nullptr;
  size_t uvCount = 0;
  int32_t const* uvIndices = nullptr;
  std::vector<uint32_t> triangleCorners;
  // Slot of each triangle (index into slotNames); -1 without one.
  std::vector<int32_t> triangleSlots;
  std::vector<std::string> slotNames;
  // Some vertex has a non-finite coordinate (no triangle uses it), and the
  // box around the finite ones, which a placement must keep finite.
  bool nonFiniteVertices = false;
  Vec3<float> low{0, 0, 0}, high{0, 0, 0};
};

struct TextureImage;
class TextureCache;

// An image a material shows, as the renderer looks it up: through the
// image node's UV transform, times its power.
struct SurfaceTexture {
  TextureImage const* image = nullptr;
  Matrix<float> uv;
  float power = 1;
};

// A mesh as a material map dresses it: one colour per slot of the mesh,
// and the image (index into SceneInput::textures, -1 for none) that
// replaces the colour where the mesh has texture coordinates.
struct Prototype {
  uint32_t mesh = 0;
  std::vector<Rgb> slotColours;
  std::vector<int32_t> slotTextures;
  std::vector<float> slotOpacity;  // 0 (clear) .. 1 (opaque), per slot
  Rgb unslotted;                   // triangles without a slot, or a slot the map lacks (opaque)
};

// One placement: a prototype put into the world by a 3x4 matrix.
struct Placement {
  uint32_t prototype = 0;
  Matrix<float> transform;
};

struct Camera {
  enum Kind { Perspective, Orthographic, Panoramic } kind = Perspective;
  Vec3<float> position{0, 0.5f, 1}, target{0, 0, 0}, up{0, 1, 0};
  float fovDegrees = 39.6f;     // horizontal
  float orthoWidth = 17.6f;     // metres across the picture
  Vec2<float> lensShift{0, 0};  // fractions of the picture's width
  float nearClip = 0;
  float apertureRadius = 0;  // metres; 0 = pinhole
  bool autofocus = true;
  float focalDepth = 1.118f;
  float panoFovX = 360, panoFovY = 180;
};

struct Environment {
  // Seen where a camera ray hits nothing, and lighting every point from
  // the hemisphere around its normal.
  Rgb sky{0, 0, 0};
  Rgb ground{0, 0, 0};
  // Direct light from a direction (towards the sun, unit length).
  bool hasSun = false;
  Vec3<float> sunDirection{0, 1, 0};
  Rgb sun{0, 0, 0};
};

struct SceneInput {
  std::vector<MeshGeometry> meshes;
  std::vector<Prototype> prototypes;
  std::vector<Placement> placements;
  std::vector<SurfaceTexture> textures;
  std::shared_ptr<TextureCache> images;  // owns what `textures` point at
  Camera camera;
  Environment lighting;  // the environment pin
  Rgb background;        // what the camera sees where it hits nothing
  Rgb backgroundBelow;   // the same below the horizon
  bool backgroundSplit = false;
  float exposure = 1;
  uint32_t width = 1024, height = 512;
  uint32_t samples = 4;
  uint64_t triangles() const;
};

// Reads the render target into `out`. False (with `error`) when it cannot
// be rendered: no render target, a resolution beyond the renderer's
// limits, or a camera whose rays could not be traced (renderer_reach.h).
bool ReadRenderTarget(ApiNode const* renderTarget, uint32_t maxSamples, SceneInput& out, std::string& error);

}  // namespace Render
}  // namespace Vorlux
