// The pixel loop of the scene renderer. Sample positions are fixed per
// sample index (the same scene gives the same bytes); rows are shared out
// to worker threads.
#include "renderer_trace.h"

#include "texture_image.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>
#include <vector>

namespace Vorlux {
namespace Render {
namespace {

constexpr float kPi = 3.14159265358979f;

Vec3<float> Add(Vec3<float> a, Vec3<float> b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3<float> Sub(Vec3<float> a, Vec3<float> b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3<float> Mul(Vec3<float> a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(Vec3<float> a, Vec3<float> b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3<float> Cross(Vec3<float> a, Vec3<float> b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3<float> a) { return std::sqrt(Dot(a, a)); }
Vec3<float> Unit(Vec3<float> a, Vec3<float> fallback) {
  float l = Length(a);
  return l > 0 && std::isfinite(l) ? Mul(a, 1 / l) : fallback;
}

// Sub-pixel position of sample i of n: the pixel centre for one sample,
// else a low-discrepancy (R2) sequence.
void SampleOffset(uint32_t i, uint32_t n, float& sx, float& sy) {
  if (n == 1) {
    sx = sy = 0.5f;
    return;
  }
  double x = 0.5 + i * 0.7548776662466927, y = 0.5 + i * 0.5698402909980532;
  sx = float(x - std::floor(x));
  sy = float(y - std::floor(y));
}

// A per-pixel rotation of the lens samples, so that defocus shows as noise
// rather than as copies of the image.
float Hash01(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 16, h *= 0x7feb352du, h ^= h >> 15, h *= 0x846ca68bu, h ^= h >> 16;
  return (h >> 8) * (1.0f / 16777216.0f);
}

struct View {
  Camera cam;
  Vec3<float> forward, right, up;
  float tanX = 1, tanY = 1;
  float halfW = 1, halfH = 1;  // orthographic
  float focus = 1;             // thin lens
  float aspect = 1;            // height / width
};

View MakeView(SceneInput const& in, RayScene const& scene) {
  View v;
  v.cam = in.camera;
  v.aspect = float(in.height) / float(in.width);
  v.forward = Unit(Sub(in.camera.target, in.camera.position), {0, 0, -1});
  Vec3<float> up = Unit(in.camera.up, {0, 1, 0});
  v.right = Unit(Cross(v.forward, up), {0, 0, 0});
  if (v.right.x == 0 && v.right.y == 0 && v.right.z == 0) {
    // Looking along the up vector: any perpendicular will do.
    Vec3<float> other = std::fabs(v.forward.y) < 0.9f ? Vec3<float>{0, 1, 0} : Vec3<float>{1, 0, 0};
    v.right = Unit(Cross(v.forward, other), {1, 0, 0});
  }
  v.up = Cross(v.right, v.forward);
  v.tanX = std::tan(in.camera.fovDegrees * 0.5f * kPi / 180);
  v.tanY = v.tanX * v.aspect;
  v.halfW = in.camera.orthoWidth * 0.5f;
  v.halfH = v.halfW * v.aspect;
  if (in.camera.kind == Camera::Perspective && in.camera.apertureRadius > 0) {
    // Focus on what the centre of the picture sees, or on the target.
    v.focus = Length(Sub(in.camera.target, in.camera.position));
    RayHit hit;
    if (in.camera.autofocus &&
        scene.Intersect(in.camera.position, v.forward, std::max(in.camera.nearClip, 1e-5f), 1e30f, hit))
      v.focus = hit.t;
    else if (!in.camera.autofocus)
      v.focus = in.camera.focalDepth;
    if (!(v.focus > 1e-4f)) v.focus = 1e-4f;
  }
  return v;
}

// The camera ray through picture point (u, v) in [-1, 1] (v up).
void CameraRay(View const& view, float u, float v, float lensA, float lensB, Vec3<float>& org, Vec3<float>& dir) {
  Camera const& c = view.cam;
  u += 2 * c.lensShift.x;
  v += 2 * c.lensShift.y / view.aspect;
  switch (c.kind) {
    case Camera::Orthographic:
      org = Add(c.position, Add(Mul(view.right, u * view.halfW), Mul(view.up, v * view.halfH)));
      dir = view.forward;
      return;
    case Camera::Panoramic: {
      float lon = u * c.panoFovX * 0.5f * kPi / 180, lat = v * c.panoFovY * 0.5f * kPi / 180;
      org = c.position;
      dir = Add(Add(Mul(view.forward, std::cos(lat) * std::cos(lon)), Mul(view.right, std::cos(lat) * std::sin(lon))),
                Mul(view.up, std::sin(lat)));
      return;
    }
    case Camera::Perspective:
      org = c.position;
      dir = Unit(Add(view.forward, Add(Mul(view.right, u * view.tanX), Mul(view.up, v * view.tanY))), view.forward);
      if (c.apertureRadius > 0) {
        // Thin lens: rays through a point of the lens disc meet at the focal plane.
        Vec3<float> focal = Add(org, Mul(dir, view.focus / std::max(1e-6f, Dot(dir, view.forward))));
        float r = c.apertureRadius * std::sqrt(lensA), a = 2 * kPi * lensB;
        org = Add(org, Add(Mul(view.right, r * std::cos(a)), Mul(view.up, r * std::sin(a))));
        dir = Unit(Sub(focal, org), dir);
      }
      return;
  }
}

Rgb Background(SceneInput const& in, Vec3<float> dir) {
  return in.backgroundSplit && dir.y < 0 ? in.backgroundBelow : in.background;
}

// Where a slot shows an image and the mesh has texture coordinates, the
// image's colour at the hit replaces the slot's colour.
Rgb Albedo(SceneInput const& in, Prototype const& proto, MeshGeometry const& mesh, int32_t slot, RayHit const& hit,
           Rgb colour) {
  if (slot < 0 || size_t(slot) >= proto.slotTextures.size() || proto.slotTextures[size_t(slot)] < 0 || !mesh.uvIndices)
    return colour;
  SurfaceTexture const& tex = in.textures[size_t(proto.slotTextures[size_t(slot)])];
  uint32_t corner[3];
  for (uint32_t k = 0; k < 3; ++k)
    corner[k] =
        mesh.triangleCorners.empty() ? 3 * hit.triangle + k : mesh.triangleCorners[3 * size_t(hit.triangle) + k];
  float w[3] = {1 - hit.u - hit.v, hit.u, hit.v};
  float u = 0, v = 0;
  for (int k = 0; k < 3; ++k) {
    int32_t i = mesh.uvIndices[corner[k]];
    if (i < 0 || size_t(i) >= mesh.uvCount) return colour;
    u += w[k] * mesh.uvs[i].x;
    v += w[k] * mesh.uvs[i].y;
  }
  Matrix<float> const& m = tex.uv;
  float c[3];
  tex.image->Sample(m.m[0][0] * u + m.m[0][1] * v + m.m[0][3], m.m[1][0] * u + m.m[1][1] * v + m.m[1][3], c);
  return {c[0] * tex.power, c[1] * tex.power, c[2] * tex.power};
}

// A face that is not opaque lets this many faces behind it show at most.
constexpr int kMaxLayers = 8;

// Radiance along one camera ray; counts the rays it traces. `seed` picks,
// per sample, which of the faces that are not opaque the ray goes through
// (a face of opacity a stops it with probability a).
Rgb Shade(SceneInput const& in, RayScene const& scene, Vec3<float> org, Vec3<float> dir, uint64_t& rays,
          uint32_t seed) {
  float tnear = std::max(in.camera.nearClip, 0.f);
  for (int layer = 0; layer < kMaxLayers; ++layer) {
    RayHit hit;
    ++rays;
    if (!scene.Intersect(org, dir, tnear, 1e30f, hit)) return Background(in, dir);
    Placement const& placement = in.placements[hit.placement];
    Prototype const& proto = in.prototypes[placement.prototype];
    MeshGeometry const& mesh = in.meshes[proto.mesh];
    int32_t slot = hit.triangle < mesh.triangleSlots.size() ? mesh.triangleSlots[hit.triangle] : -1;
    bool slotted = slot >= 0 && size_t(slot) < proto.slotColours.size();
    Rgb albedo = slotted ? Albedo(in, proto, mesh, slot, hit, proto.slotColours[size_t(slot)]) : proto.unslotted;
    float opacity = slotted && size_t(slot) < proto.slotOpacity.size() ? proto.slotOpacity[size_t(slot)] : 1;
    Vec3<float> p = Add(org, Mul(dir, hit.t));
    float scale = std::max({1.f, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    if (opacity < 1 && Hash01(seed, uint32_t(layer), 3) >= opacity) {
      // Through this face: on from just behind it.
      org = p;
      tnear = 1e-4f * scale;
      continue;
    }

    // Faces show both sides: the normal faces the viewer. The mesh's own
    // corner normals, where it has them, shade the face smoothly.
    Vec3<float> n = Unit(hit.normal, Mul(dir, -1));
    if (Dot(n, dir) > 0) n = Mul(n, -1);
    Vec3<float> ns = n;
    if (mesh.normalIndices) {
      int32_t const* c = mesh.normalIndices + 3 * size_t(hit.triangle);
      if (c[0] >= 0 && c[1] >= 0 && c[2] >= 0) {
        float w0 = 1 - hit.u - hit.v;
        Vec3<float> local =
            Add(Add(Mul(mesh.normals[c[0]], w0), Mul(mesh.normals[c[1]], hit.u)), Mul(mesh.normals[c[2]], hit.v));
        ns = Unit(NormalToWorld(placement.transform, local), n);
        if (Dot(ns, n) < 0) ns = Mul(ns, -1);
      }
    }

    // Sky light from the hemisphere around the normal: half of the sky's and
    // the ground's colour, weighted by how much of each the face sees.
    Environment const& env = in.lighting;
    float up = 0.5f * (1 + ns.y), down = 1 - up;
    Rgb light{0.5f * (env.sky.r * up + env.ground.r * down), 0.5f * (env.sky.g * up + env.ground.g * down),
              0.5f * (env.sky.b * up + env.ground.b * down)};
    if (env.hasSun) {
      // The face itself must face the sun; its normals say how much.
      float cosine = Dot(ns, env.sunDirection);
      if (cosine > 0 && Dot(n, env.sunDirection) > 0) {
        // Every face casts a full shadow, whatever its opacity.
        Vec3<float> from = Add(p, Mul(n, 1e-4f * scale));
        ++rays;
        if (!scene.Occluded(from, env.sunDirection, 0, 1e30f)) {
          light.r += env.sun.r * cosine;
          light.g += env.sun.g * cosine;
          light.b += env.sun.b * cosine;
        }
      }
    }
    return {albedo.r * light.r, albedo.g * light.g, albedo.b * light.b};
  }
  return Background(in, dir);
}

unsigned char Encode(float linear) {
  float v = std::isfinite(linear) ? std::min(1.0f, std::max(0.0f, linear)) : 0.0f;
  return static_cast<unsigned char>(std::lround(std::pow(v, 1.0f / 2.2f) * 255.0f));
}

// Runs `row(y, rays)` for every row on a few threads (0: as many as the
// machine has, up to 16); returns the rays.
template <typename F>
uint64_t ForRows(uint32_t height, F const& row, unsigned threads = 0) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  threads = std::max(1u, std::min<unsigned>(threads, height));
  std::atomic<uint32_t> next{0};
  std::atomic<uint64_t> total{0};
  auto work = [&] {
    uint64_t rays = 0;
    for (uint32_t y; (y = next.fetch_add(1)) < height;) row(y, rays);
    total += rays;
  };
  std::vector<std::thread> pool;
  pool.reserve(threads);
  try {
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  } catch (std::system_error const&) {
    // No more threads to be had: the ones running and this one do the rest.
  }
  work();
  for (std::thread& t : pool) t.join();
  return total;
}

}  // namespace

uint64_t TracePicture(SceneInput const& in, RayScene const& scene, ApiPicture& out) {
  return TraceRegion(in, scene, Region{0, 0, in.width, in.height}, 0, out);
}

uint64_t TraceRegion(SceneInput const& in, RayScene const& scene, Region const& region, unsigned threads,
                     ApiPicture& out, std::atomic<uint32_t>* rowsDone) {
  View view = MakeView(in, scene);
  uint32_t const x0 = std::min(region.x0, in.width), x1 = std::clamp(region.x1, x0, in.width);
  uint32_t const y0 = std::min(region.y0, in.height), y1 = std::clamp(region.y1, y0, in.height);
  uint32_t const cols = x1 - x0;
  out.width = cols;
  out.height = y1 - y0;
  out.samples = in.samples;
  out.rgba.assign(size_t(cols) * out.height * 4, 255);
  float const w = float(in.width), h = float(in.height);
  uint32_t const n = in.samples;
  float const k = in.exposure / float(n);
  return ForRows(
      out.height,
      [&](uint32_t row, uint64_t& rays) {
        uint32_t const y = y0 + row;
        unsigned char* px = out.rgba.data() + size_t(row) * cols * 4;
        for (uint32_t x = x0; x < x1; ++x, px += 4) {
          Rgb sum;
          float rot = Hash01(x, y, 1);
          for (uint32_t i = 0; i < n; ++i) {
            float sx, sy;
            SampleOffset(i, n, sx, sy);
            float la, lb;
            SampleOffset(i + 7, n + 8, la, lb);
            lb += rot;
            lb -= std::floor(lb);
            Vec3<float> org, dir;
            CameraRay(view, 2 * (x + sx) / w - 1, 1 - 2 * (y + sy) / h, la, lb, org, dir);
            Rgb c = Shade(in, scene, org, dir, rays, (y * in.width + x) * 0x9e3779b9u + i);
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
          }
          px[0] = Encode(sum.r * k);
          px[1] = Encode(sum.g * k);
          px[2] = Encode(sum.b * k);
        }
        if (rowsDone) rowsDone->fetch_add(1, std::memory_order_relaxed);
      },
      threads);
}

uint64_t TracePrimaryRays(SceneInput const& in, RayScene const& scene, uint64_t count) {
  View view = MakeView(in, scene);
  uint64_t const pixels = uint64_t(in.width) * in.height;
  uint32_t const passes = uint32_t(std::max<uint64_t>(1, (count + pixels - 1) / pixels));
  float const w = float(in.width), h = float(in.height);
  std::atomic<uint64_t> sink{0};
  uint64_t rays = ForRows(in.height, [&](uint32_t y, uint64_t& rays) {
    uint64_t hits = 0;
    for (uint32_t x = 0; x < in.width; ++x)
      for (uint32_t i = 0; i < passes; ++i) {
        float sx, sy;
        SampleOffset(i, passes, sx, sy);
        Vec3<float> org, dir;
        CameraRay(view, 2 * (x + sx) / w - 1, 1 - 2 * (y + sy) / h, 0, 0, org, dir);
        RayHit hit;
        hits += scene.Intersect(org, dir, 0, 1e30f, hit);
        ++rays;
      }
    sink += hits;
  });
  return rays;
}

}  // namespace Render
}  // namespace Vorlux
