// Building and querying the Embree scene of a render request. The device is
// made once per process; scenes live for one request.
#include "renderer_rays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "renderer_reach.h"

namespace Vorlux {
namespace Render {
namespace {

// The message of the last Embree error on this thread.
thread_local std::string embree_error;

// Keeps only the latest message. Build clears it before its first Embree call and reads it when a
// step fails and after the final commit.
void OnEmbreeError(void*, RTCError code, char const* message) {
  embree_error = std::string("Embree error ") + std::to_string(int(code)) + ": " + (message ? message : "");
}

// The device is made by the first caller and never released here. A failed first attempt is final:
// later calls skip the lambda and get the same stored message.
RTCDevice Device(std::string& error) {
  static std::once_flag once;
  static RTCDevice device = nullptr;
  static std::string failure;
  std::call_once(once, [] {
    device = rtcNewDevice(nullptr);
    if (!device) {
      // With no device to ask, the error code is read through a null device.
      failure = "Embree device could not be made (error " + std::to_string(int(rtcGetDeviceError(nullptr))) + ")";
      return;
    }
    rtcSetDeviceErrorFunction(device, &OnEmbreeError, nullptr);
  });
  if (!device) error = failure;
  return device;
}

// Build leaves out placements that fail this test, so no NaN or infinite matrix reaches Embree.
bool Finite(Matrix<float> const& m) {
  for (auto const& row : m.m)
    for (float v : row)
      if (!std::isfinite(v)) return false;
  return true;
}

// Treats `p` as a point: the fourth column is added as a translation. Directions and normals must
// not go through here.
Vec3<float> Apply(Matrix<float> const& m, Vec3<float> p) {
  return {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
          m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
          m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
}

// A triangle geometry over `count` vertices and the mesh's triangles;
// `place` (may be null) moves the vertices into world space.
RTCGeometry TriangleGeometry(RTCDevice device, MeshGeometry const& mesh, Matrix<float> const* place) {
  RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  if (!g) return nullptr;
  auto* v = static_cast<float*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), mesh.vertexCount));
  auto* idx = static_cast<uint32_t*>(
      rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(uint32_t), mesh.triangleCount));
  // Releasing the geometry also frees whichever of the two buffers was made.
  if (!v || !idx) {
    rtcReleaseGeometry(g);
    return nullptr;
  }
  if (place) {
    for (size_t i = 0; i < mesh.vertexCount; ++i) {
      Vec3<float> p = Apply(*place, mesh.vertices[i]);
      v[3 * i] = p.x, v[3 * i + 1] = p.y, v[3 * i + 2] = p.z;
    }
  } else {
    // A plain byte copy, which needs Vec3<float> to be three packed floats, the 12-byte stride
    // given to Embree above.
    std::memcpy(v, mesh.vertices, mesh.vertexCount * sizeof(Vec3<float>));
  }
  // No triangle uses a non-finite vertex, but Embree sees the whole buffer.
  if (mesh.nonFiniteVertices || place)
    for (size_t i = 0; i < 3 * mesh.vertexCount; ++i)
      if (!std::isfinite(v[i])) v[i] = 0;
  // The corners were checked when the mesh was read.
  std::memcpy(idx, mesh.indices, mesh.triangleCount * 3 * sizeof(uint32_t));
  rtcCommitGeometry(g);
  return g;
}

// The camera's rays and every hit point (where shadow rays and rays through
// a clear face start) lie within this, with a margin for the rounding of
// hit points and the offsets off a face.
float SceneReach(SceneInput const& in) {
  float reach = CameraReach(in.camera, in.width, in.height);
  if (!(reach <= kRayLimit)) return kRayLimit;
  for (Placement const& p : in.placements)
    reach = std::max(reach, PlacedExtent(in.meshes[in.prototypes[p.prototype].mesh], p.transform));
  return std::min(kRayLimit, reach * 1.001f + 1);
}

}  // namespace

// A local normal in world space: the cofactor matrix of the linear part
// (the inverse transpose times the determinant; the sign does not matter to
// the caller, which turns normals towards the ray).
Vec3<float> NormalToWorld(Matrix<float> const& m, Vec3<float> n) {
  // Normals need cofactors to stay perpendicular under uneven scaling. Scaling x by 2 gives the
  // cofactor diagonal (1, 2, 2), so (1, 1, 0) becomes (1, 2, 0), still at right angles to the
  // surface direction (1, -1, 0), which becomes (2, -1, 0). No division by the determinant takes
  // place, so a flattening matrix causes no divide by zero.
  auto const& a = m.m;
  float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1], c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2],
        c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  float c10 = a[0][2] * a[2][1] - a[0][1] * a[2][2], c11 = a[0][0] * a[2][2] - a[0][2] * a[2][0],
        c12 = a[0][1] * a[2][0] - a[0][0] * a[2][1];
  float c20 = a[0][1] * a[1][2] - a[0][2] * a[1][1], c21 = a[0][2] * a[1][0] - a[0][0] * a[1][2],
        c22 = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  return {c00 * n.x + c01 * n.y + c02 * n.z, c10 * n.x + c11 * n.y + c12 * n.z, c20 * n.x + c21 * n.y + c22 * n.z};
}

RayScene::~RayScene() { Release(); }

void RayScene::Release() {
  if (top_) rtcReleaseScene(top_);
  top_ = nullptr;
  for (RTCScene s : meshScenes_)
    if (s) rtcReleaseScene(s);
  meshScenes_.clear();
  flatPlacement_.clear();
  instanceCount_ = 0;
  reach_ = 0;
}

bool RayScene::Build(SceneInput const& in, bool instanced, std::string& error) {
  Release();
  in_ = &in;
  instanced_ = instanced;
  embree_error.clear();
  RTCDevice device = Device(error);
  if (!device) return false;
  auto failed = [&](char const* what) {
    error = std::string(what) + (embree_error.empty() ? "" : ": " + embree_error);
    Release();
    return false;
  };

  top_ = rtcNewScene(device);
  if (!top_) return failed("Embree scene could not be made");
  reach_ = SceneReach(in);

  if (instanced) {
    // One bottom-level scene per mesh that some placement uses.
    std::vector<bool> used(in.meshes.size(), false);
    for (Placement const& p : in.placements) used[in.prototypes[p.prototype].mesh] = true;
    meshScenes_.assign(in.meshes.size(), nullptr);
    for (size_t m = 0; m < in.meshes.size(); ++m) {
      if (!used[m]) continue;
      RTCScene s = rtcNewScene(device);
      if (!s) return failed("Embree mesh scene could not be made");
      meshScenes_[m] = s;
      RTCGeometry g = TriangleGeometry(device, in.meshes[m], nullptr);
      if (!g) return failed("Embree mesh could not be made");
      rtcAttachGeometryByID(s, g, 0);
      rtcReleaseGeometry(g);
      rtcCommitScene(s);
    }
    // One instance per placement; its geometry id is its placement index.
    for (size_t i = 0; i < in.placements.size(); ++i) {
      Placement const& p = in.placements[i];
      if (!TraceablePlacement(p.transform, reach_)) continue;
      RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
      if (!g) return failed("Embree instance could not be made");
      rtcSetGeometryInstancedScene(g, meshScenes_[in.prototypes[p.prototype].mesh]);
      rtcSetGeometryTransform(g, 0, RTC_FORMAT_FLOAT3X4_ROW_MAJOR, &p.transform.m[0][0]);
      rtcCommitGeometry(g);
      rtcAttachGeometryByID(top_, g, unsigned(i));
      rtcReleaseGeometry(g);
      ++instanceCount_;
    }
  } else {
    // Every placement's triangles in world space, one geometry each.
    for (size_t i = 0; i < in.placements.size(); ++i) {
      Placement const& p = in.placements[i];
      if (!Finite(p.transform)) continue;
      RTCGeometry g = TriangleGeometry(device, in.meshes[in.prototypes[p.prototype].mesh], &p.transform);
      if (!g) return failed("Embree mesh could not be made");
      unsigned id = rtcAttachGeometry(top_, g);
      rtcReleaseGeometry(g);
      if (flatPlacement_.size() <= id) flatPlacement_.resize(id + 1, 0);
      flatPlacement_[id] = uint32_t(i);
      ++instanceCount_;
    }
  }
  rtcCommitScene(top_);
  if (!embree_error.empty()) return failed("Embree could not build the scene");
  return true;
}

bool RayScene::Intersect(Vec3<float> org, Vec3<float> dir, float tnear, float tfar, RayHit& hit) const {
  if (!top_ || !TraceableRay(org, dir, tnear, tfar, reach_)) return false;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRayHit rh;
  rh.ray.org_x = org.x, rh.ray.org_y = org.y, rh.ray.org_z = org.z;
  rh.ray.dir_x = dir.x, rh.ray.dir_y = dir.y, rh.ray.dir_z = dir.z;
  rh.ray.tnear = tnear;
  rh.ray.tfar = tfar;
  rh.ray.time = 0;
  rh.ray.mask = 0xFFFFFFFFu;
  rh.ray.id = 0;
  rh.ray.flags = 0;
  rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
  rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
  rtcIntersect1(top_, &context, &rh);
  if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return false;
  hit.t = rh.ray.tfar;
  hit.triangle = rh.hit.primID;
  hit.u = rh.hit.u;
  hit.v = rh.hit.v;
  Vec3<float> n{rh.hit.Ng_x, rh.hit.Ng_y, rh.hit.Ng_z};
  if (instanced_) {
    hit.placement = rh.hit.instID[0];
    hit.normal = NormalToWorld(in_->placements[hit.placement].transform, n);
  } else {
    hit.placement = flatPlacement_[rh.hit.geomID];
    hit.normal = n;
  }
  return true;
}

bool RayScene::Occluded(Vec3<float> org, Vec3<float> dir, float tnear, float tfar) const {
  if (!top_ || !TraceableRay(org, dir, tnear, tfar, reach_)) return false;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  RTCRay ray;
  ray.org_x = org.x, ray.org_y = org.y, ray.org_z = org.z;
  ray.dir_x = dir.x, ray.dir_y = dir.y, ray.dir_z = dir.z;
  ray.tnear = tnear;
  ray.tfar = tfar;
  ray.time = 0;
  ray.mask = 0xFFFFFFFFu;
  ray.id = 0;
  ray.flags = 0;
  rtcOccluded1(top_, &context, &ray);
  return ray.tfar < 0;
}

}  // namespace Render
}  // namespace Vorlux
