// The ray-query scene of the renderer, on Embree: a two-level scene whose
// instances are the placements (one bottom-level scene per mesh, shared by
// all its placements), or, for comparison, the same scene flattened (every
// placement's triangles copied into world space).
#pragma once

#include <embree3/rtcore.h>

#include <cstdint>
#include <string>
#include <vector>

#include "renderer_scene.h"

namespace Vorlux {
namespace Render {

struct RayHit {
  float t = 0;
  float u = 0, v = 0;           // where on the triangle: corner 0 + u (1 - 0) + v (2 - 0)
  uint32_t placement = 0;       // index into SceneInput::placements
  uint32_t triangle = 0;        // of the placement's mesh
  Vec3<float> normal{0, 0, 0};  // world space, not normalised
};

// A normal of a placement's mesh in world space (not normalised; its sign
// may flip with a mirroring placement).
Vec3<float> NormalToWorld(Matrix<float> const& m, Vec3<float> n);

class RayScene {
 public:
  RayScene() = default;
  RayScene(RayScene const&) = delete;
  RayScene& operator=(RayScene const&) = delete;
  ~RayScene();

  // Builds the scene of `in` (which must outlive it). False with `error`
  // when Embree fails (out of memory, no device). Placements Embree could
  // not trace rays through (renderer_reach.h) are left out.
  bool Build(SceneInput const& in, bool instanced, std::string& error);

  // Nearest hit along org + t dir, t in (tnear, tfar); false for none.
  // A ray Embree cannot take (renderer_reach.h: not finite, or starting
  // beyond reach()) hits nothing.
  bool Intersect(Vec3<float> org, Vec3<float> dir, float tnear, float tfar, RayHit& hit) const;
  // Whether anything lies along org + t dir, t in (tnear, tfar); false for
  // a ray Embree cannot take.
  bool Occluded(Vec3<float> org, Vec3<float> dir, float tnear, float tfar) const;

  size_t instanceCount() const { return instanceCount_; }
  // How far from the origin a ray may start: as far as the camera's rays
  // and the scene's boxes reach, and never beyond kRayLimit.
  float reach() const { return reach_; }

 private:
  void Release();

  SceneInput const* in_ = nullptr;
  bool instanced_ = true;
  RTCScene top_ = nullptr;
  std::vector<RTCScene> meshScenes_;  // per mesh (instanced only)
  // Flattened only: geometry id -> placement.
  std::vector<uint32_t> flatPlacement_;
  size_t instanceCount_ = 0;
  float reach_ = 0;
};

}  // namespace Render
}  // namespace Vorlux
