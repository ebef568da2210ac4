// Reading a render target for the scene renderer: the film resolution, the
// kernel's sample count, the imager's exposure, the camera, the
// environment and the geometry, all read once, before any ray is traced.
#include <algorithm>

#include <vorlux/item.h>
#include "renderer_reach.h"
#include "renderer_readers.h"
#include "renderer_scene.h"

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

constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;  // 256 MB of RGBA
constexpr uint32_t kDefaultSampleCap = 4;
constexpr uint32_t kMaxSampleCap = 4096;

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
  // Film resolution: the film node's, else the render target's own.
  ApiNode const* film = rt->inputNode(kFilmPin);
  Vec2<int32_t> res =
      film && film->hasPin(kResolutionPin) ? film->getPinInt2(kResolutionPin) : rt->getPinInt2(kResolutionPin);
  if (res.x < 1 || res.y < 1 || uint32_t(res.x) > kMaxSide || uint32_t(res.y) > kMaxSide ||
      uint64_t(res.x) * uint64_t(res.y) > kMaxPixels) {
    error = "resolution " + std::to_string(res.x) + " x " + std::to_string(res.y) +
            " is beyond the renderer's limits (1 to " + std::to_string(kMaxSide) + " pixels a side, " +
            std::to_string(kMaxPixels >> 20) + " M pixels in all)";
    return false;
  }
  out.width = uint32_t(res.x);
  out.height = uint32_t(res.y);

  // Samples: what the kernel asks for, up to the request's cap.
  uint32_t cap = maxSamples == 0 ? kDefaultSampleCap : std::min(maxSamples, kMaxSampleCap);
  ApiNode const* kernel = rt->inputNode(kKernelPin);
  int32_t wanted = kernel && kernel->hasPin(kMaxSamplesPin) ? kernel->getPinInt(kMaxSamplesPin) : int32_t(cap);
  out.samples = std::clamp<uint32_t>(uint32_t(std::max(1, wanted)), 1, cap);

  // Imager exposure.
  ApiNode const* imager = rt->inputNode(kImagerPin);
  out.exposure =
      imager && imager->hasPin(kExposurePin) ? std::max(0.f, Finite(imager->getPinFloat(kExposurePin), 1)) : 1;

  // Camera and environment; the visible environment, when set, is what
  // the camera sees where it hits nothing.
  out.camera = ReadCamera(rt->inputNode(kCameraPin));
  if (!TraceableCamera(out.camera, out.width, out.height, error)) return false;
  EnvironmentLook light = ReadEnvironment(rt->inputNode(kEnvironmentPin));
  out.lighting = light.light;
  ApiNode const* visible = rt->inputNode(kVisibleEnvironmentPin);
  EnvironmentLook seen = visible ? ReadEnvironment(visible) : light;
  out.background = seen.above;
  out.backgroundBelow = seen.below;
  out.backgroundSplit = seen.split;

  // Geometry.
  if (!ReadGeometry(rt->inputNode(kGeometryPin), out)) {
    error = "the scene has more than " + std::to_string(kMaxPlacements) + " placements";
    return false;
  }
  return true;
}

}  // namespace Render
}  // namespace Vorlux
