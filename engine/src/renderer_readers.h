// The readers behind ReadRenderTarget, one file each: the geometry below
// the render target (renderer_geometry.cpp) and what the camera and the
// environment nodes say (renderer_view.cpp), with the small helpers they
// share.
#pragma once

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "item_impl.h"
#include "renderer_scene.h"

namespace Vorlux {
namespace Render {

// The values of an array attribute in the node's own storage (no copy);
// null when the node has no such attribute of that element type.
template <typename T>
std::vector<T> const* Array(ApiNode const* node, AttributeId id) {
  detail::ItemImpl const* d = detail::LiveNode(node);
  detail::AttributeValue const* a = d ? d->findAttr(id) : nullptr;
  return a ? std::get_if<std::vector<T>>(&a->values) : nullptr;
}

inline Rgb Scale(Rgb c, float k) { return {c.r * k, c.g * k, c.b * k}; }
inline Rgb FromVec(Vec3<float> v) { return {v.x, v.y, v.z}; }
inline float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
// Light and colours are finite and not negative, whatever a pin holds.
inline Rgb Sanitize(Rgb c) {
  return {std::max(0.f, Finite(c.r, 0)), std::max(0.f, Finite(c.g, 0)), std::max(0.f, Finite(c.b, 0))};
}

// Appends the placements of everything below `node` (a render target's
// geometry input) to `out`. False when the scene has more placements than
// the renderer takes.
bool ReadGeometry(ApiNode const* node, SceneInput& out);
extern size_t const kMaxPlacements;

Camera ReadCamera(ApiNode const* node);

// What an environment node gives: its light, and what the camera sees
// above and below the horizon where it hits nothing.
struct EnvironmentLook {
  Environment light;
  Rgb above, below;
  bool split = false;
};
EnvironmentLook ReadEnvironment(ApiNode const* node);

}  // namespace Render
}  // namespace Vorlux
