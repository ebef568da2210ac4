// Definitions: building the engine mesh from the geometry stream, the
// per-face material slots, and the placement records.
#include "sketchup/definition.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <vorlux/graph.h>
#include <vorlux/item.h>

#include "materials/su_material.h"
#include "nodegraph/node_utils.h"
#include "sketchup/mesh_material_map.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "utils/engine_ids.h"
#include "utils/spaces.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// Mesh attributes.

// A failed read of the smoothing flag counts as smoothing on.
bool Smoothing(ApiNode const* mesh) {
  bool on = true;
  if (!mesh || !mesh->get(Ids::Attr::kSmoothNormals, on)) return true;
  return on;
}

// A settings member read with jsoncpp's conversions; a member that cannot
// be converted to the wanted kind (text for a number, say) keeps the default
// instead of throwing out of the stream evaluation.
bool MemberBool(Json::Value const& doc, char const* key, bool def) {
  Json::Value const& v = doc[key];
  return !v.isNull() && v.isConvertibleTo(Json::booleanValue) ? v.asBool() : def;
}
int MemberInt(Json::Value const& doc, char const* key, int def) {
  Json::Value const& v = doc[key];
  return !v.isNull() && v.isConvertibleTo(Json::intValue) ? v.asInt() : def;
}
float MemberFloat(Json::Value const& doc, char const* key, float def) {
  Json::Value const& v = doc[key];
  return !v.isNull() && v.isConvertibleTo(Json::realValue) ? static_cast<float>(v.asDouble()) : def;
}

}  // namespace

Definition::Definition(int id) : Entity(id, kDefinition) {}

// Gone with its registries: nothing is left to walk again.
Definition::~Definition() {
  proxy.reset();
  ReleaseGeometry();
}

bool Definition::Evaluate() {
  if (type != kDefinition || proxy) return false;
  if (!mesh) SetMeshNode(ApiNode::create(Ids::Node::kMesh, ApiProjectManager::rootNodeGraph(), true));
  // An engine that refuses the node leaves nothing to build into.
  return mesh != nullptr;
}

bool Definition::EvaluateFromStream(GeometryStream& stream) {
  if (!mesh) return false;
  SetMeshName(stream);
  SetNumVerticesPerPoly(stream);
  SetVertices(stream);
  SetVertexIndices(stream);
  SetNormals(stream);
  SetNormalIndices(stream);
  SetUwvCoords(stream);
  SetUwvIndices(stream);
  SetMaterials(stream);
  SetMaterialsNames();
  return mesh->evaluate();
}

// The stream's arrays go to the engine through the copying setters, exactly
// as long as they are, and the stream keeps its storage, already touched,
// for the next definition. Moved in, they took their storage with them, and
// every definition's calls faulted in fresh pages: streamed once, 16
// definitions of 187,500 corners gave the per-corner calls 1.24-1.32x their
// empty twins (1.47x where the interpreter had no freed memory to hand
// back), 1.20-1.28x now, 2,000 of 1,500 corners 1.18-1.29x -> 1.17-1.20x.
// The faults are now the copies', in the evaluation: end to end the same.

void Definition::SetMeshName(GeometryStream& stream) { mesh->setName(stream.name.c_str()); }

void Definition::SetNumVerticesPerPoly(GeometryStream& stream) {
  const size_t n = stream.vertex_indices.size() / 3;
  mesh->setArray(Ids::Attr::kVerticesPerPoly, std::vector<int32_t>(n, 3), false);
}

void Definition::SetVertices(GeometryStream& stream) {
  std::vector<Vec3<float>>& vertices = stream.mesh_vertices;
  if (edit_mode) {
    Float4x4 m = SketchupManager::GetEditTransform();
    m.SwapYZ();
    for (Vec3<float>& p : vertices) p = Spaces::TransformPoint(p, m);
  }
  mesh->setArray(Ids::Attr::kVertices, vertices.data(), vertices.size(), false);
}

void Definition::SetVertexIndices(GeometryStream& stream) {
  std::vector<int32_t> const& indices = stream.vertex_indices;
  mesh->setArray(Ids::Attr::kVertexIndices, indices.data(), indices.size(), false);
}

void Definition::SetNormals(GeometryStream& stream) {
  if (!Smoothing(mesh)) return;
  std::vector<Vec3<float>>& normals = stream.normals;
  for (Vec3<float>& n : normals) {
    float const length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A zero normal stays zero rather than turning into NaNs.
    if (length == 0.0f) continue;
    float const inv = 1.0f / length;
    n = {n.x * inv, n.y * inv, n.z * inv};
  }
  mesh->setArray(Ids::Attr::kNormals, normals.data(), normals.size(), false);
}

void Definition::SetNormalIndices(GeometryStream& stream) {
  if (!Smoothing(mesh)) return;
  std::vector<int32_t> const& indices = stream.normal_indices;
  mesh->setArray(Ids::Attr::kNormalIndices, indices.data(), indices.size(), false);
}

void Definition::SetUwvCoords(GeometryStream& stream) {
  std::vector<Vec3<float>> const& uvws = stream.uvws;
  mesh->setArray(Ids::Attr::kUvs, uvws.data(), uvws.size(), false);
}

void Definition::SetUwvIndices(GeometryStream& stream) {
  std::vector<int32_t> const& indices = stream.uvw_indices;
  mesh->setArray(Ids::Attr::kUvIndices, indices.data(), indices.size(), false);
}

int Definition::SlotOf(MaterialPtr const& material, int& next_slot) {
  auto it = material_slots.find(material);
  if (it != material_slots.end()) return it->second;
  material_slots.emplace(material, next_slot);
  ++slots_version;
  return next_slot++;
}

// Fills the triangles of every recorded face with its material's slot. Face
// ranges are clipped to the mesh: a face that names triangles the stream
// does not have cannot write past the slot array.
std::vector<int32_t> Definition::PolySlots(int& next_slot, bool resolve_from_stream) {
  std::vector<int32_t> poly(num_polys, 0);
  std::vector<std::pair<int32_t, MaterialPtr>> resolved;
  if (resolve_from_stream) resolved.reserve(faces.size());
  // Neighbouring faces mostly carry the same material: remember the last.
  bool have_last = false;
  int32_t last_id = 0;
  MaterialPtr material;
  int slot = 0;
  for (Face const& face : faces) {
    const int32_t key = resolve_from_stream ? face.material_id : face.face_id;
    if (!have_last || key != last_id) {
      material =
          resolve_from_stream ? SketchupManager::GetMaterial(face.material_id) : face_materials.Get(face.face_id);
      slot = SlotOf(material, next_slot);
      have_last = true;
      last_id = key;
    }
    if (resolve_from_stream) resolved.emplace_back(face.face_id, material);
    const int64_t first = std::max<int64_t>(face.first_poly, 0);
    const int64_t end = std::min<int64_t>(face.end_poly, static_cast<int64_t>(num_polys));
    for (int64_t t = first; t < end; ++t) poly[static_cast<size_t>(t)] = slot;
  }
  if (resolve_from_stream) {
    // After ClearGeometry (always, on the stream's way here) the table is
    // empty and is built in one go; otherwise the faces are written on top.
    if (face_materials.empty()) {
      face_materials.Assign(resolved);
    } else {
      for (auto const& face : resolved) face_materials.Set(face.first, face.second);
    }
  }
  return poly;
}

void Definition::SetMaterials(GeometryStream& stream) {
  num_polys = stream.vertex_indices.size() / 3;
  // Exactly as many as the stream has: a definition keeps them for the life
  // of its mesh.
  if (faces.empty()) {
    faces = std::vector<Face>(stream.faces.begin(), stream.faces.end());
  } else {
    faces.insert(faces.end(), stream.faces.begin(), stream.faces.end());
  }
  int next_slot = 0;
  mesh->setArray(Ids::Attr::kPolygonMaterials, PolySlots(next_slot, true), false);
}

void Definition::SetMaterialsNames() {
  std::vector<std::string> names;
  names.reserve(material_slots.size());
  for (size_t k = 1; k <= material_slots.size(); ++k) names.push_back("mat_" + std::to_string(k));
  mesh->setArray(Ids::Attr::kMaterialNames, std::move(names), false);
}

bool Definition::TryToRebuildFaceMaterials() {
  if (!materials_dirty || !mesh) return false;
  // Existing slots keep their numbers; new materials get slots after them.
  int next_slot = 0;
  for (auto const& entry : material_slots) next_slot = std::max(next_slot, entry.second + 1);
  mesh->setArray(Ids::Attr::kPolygonMaterials, PolySlots(next_slot, false), false);
  SetMaterialsNames();
  mesh->evaluate();
  materials_dirty = false;
  return true;
}

bool Definition::SetGeometrySettings(Json::Value const& settings) {
  // A document that is not an object carries no settings (as a null one).
  if (!settings.isObject() || !mesh || proxy) return false;
  mesh->set(Ids::Attr::kSmoothNormals, MemberBool(settings, "smoothing", true), false);
  mesh->set(Ids::Attr::kSmoothAngle, MemberFloat(settings, "angle", 89.0f), false);
  mesh->set(Ids::Attr::kSubdLevel, static_cast<int32_t>(MemberInt(settings, "level", 0)), false);
  mesh->set(Ids::Attr::kSubdSharpness, MemberFloat(settings, "sharpness", 0.0f), false);
  mesh->set(Ids::Attr::kSubdBoundaryInterpolation, static_cast<int32_t>(MemberInt(settings, "interpolation", 2)),
            false);
  mesh->set(Ids::Attr::kSubdScheme, static_cast<int32_t>(MemberInt(settings, "scheme", 0)), false);
  VorluxManager::UpdateAndRestart();
  return true;
}

void Definition::ClearGeometry() {
  if (mesh) MarkDirty(kMesh);
  ReleaseGeometry();
}

void Definition::ReleaseGeometry() {
  NodeUtils::SafeDestroy(mesh);
  face_materials.clear();
  std::vector<Face>().swap(faces);
  material_slots.clear();
  ++slots_version;
  // The records destroy their scatter and material map nodes.
  material_maps.clear();
}

ApiNode* Definition::GetMesh() const {
  if (proxy && proxy->node) return proxy->node;
  return mesh;
}

void Definition::SetMaterial(MaterialPtr const& material, int face_id) {
  if (face_materials.Get(face_id) != material) materials_dirty = true;
  face_materials.Set(face_id, material);
}

Definition::MaterialPtr Definition::GetMaterial(int face_id) const { return face_materials.Get(face_id); }

void Definition::MapAllMaterials() {
  for (auto& entry : material_maps)
    if (entry.second) entry.second->MapMaterial();
}

void Definition::UpdateMaterials() {
  if (!mesh || proxy) return;
  TryToRebuildFaceMaterials();
  MapAllMaterials();
}

void Definition::RebuildMeshMaterialMaps() { MapAllMaterials(); }

void Definition::AddInstance(Float4x4 const& transform, int material_id) {
  if (!mesh && !proxy) return;
  std::shared_ptr<MeshMaterialMap>& record = material_maps[material_id];
  if (!record) record = std::make_shared<MeshMaterialMap>(*this);
  record->AddMatrix(transform);
  const std::shared_ptr<SuMaterial> material = SketchupManager::GetMaterial(material_id);
  record->SetMaterial(material ? material->GetNode() : nullptr);
}

void Definition::ClearMatrices() {
  for (auto& entry : material_maps)
    if (entry.second) entry.second->ClearMatrices();
}

void Definition::SetProxy(char const* path) {
  AttachProxy(ProxyManager::CreateProxy(path ? path : ""));
  if (proxy && proxy->node) ClearGeometry();
}

void Definition::UpdateProxy() {
  // A proxy whose node the user deleted in the engine window is loaded
  // again too.
  if (proxy && !proxy->path.empty()) {
    const std::string path = proxy->path;  // SetProxy replaces the proxy
    SetProxy(path.c_str());
  }
}

void Definition::ClearProxy() { AttachProxy(nullptr); }

void Definition::MarkDirty(uint8_t reasons) {
  dirty_ |= reasons;
  SketchupManager::MarkModelChanged();
}

// A changed child list goes to the application with what it was, so that
// the application can follow it without walking the whole model.
void Definition::SetChildIds(std::vector<int> ids) {
  std::vector<int> old_ids = std::move(child_ids);
  child_ids = std::move(ids);
  dirty_ |= kChildren;
  SketchupManager::MarkChildrenChanged(*this, old_ids);
}

void Definition::AddChild(int id) {
  child_ids.push_back(id);
  dirty_ |= kChildren;
  SketchupManager::MarkChildrenChanged(*this, {});
}

bool Definition::RemoveChild(int id) {
  if (!ForgetChild(id)) return false;
  SketchupManager::MarkChildrenChanged(*this, {id});
  return true;
}

bool Definition::ForgetChild(int id) {
  auto it = std::find(child_ids.begin(), child_ids.end(), id);
  if (it == child_ids.end()) return false;
  child_ids.erase(it);
  dirty_ |= kChildren;
  return true;
}

void Definition::SetMeshNode(ApiNode* node) {
  if (mesh == node) return;
  mesh = node;
  MarkDirty(kMesh);
}

void Definition::AttachProxy(std::shared_ptr<Proxy> attached) {
  if (proxy == attached) return;
  proxy = std::move(attached);
  MarkDirty(kMesh);
}

bool Definition::DropGeometryNode(ApiNode const* node) {
  bool dropped = false;
  if (node && mesh == node) {
    mesh = nullptr;
    dropped = true;
  }
  if (node && proxy && proxy->node == node) {
    proxy->node = nullptr;
    dropped = true;
  }
  if (dropped) MarkDirty(kMesh);
  return dropped;
}

}  // namespace Vorlux
