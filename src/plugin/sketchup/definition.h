#pragma once
// Mirror of one host component definition (and, under id -2, of the model's
// loose geometry): its engine mesh built from the geometry stream, the
// per-face material slots of that mesh, an optional proxy standing in for
// the mesh, the child instances placed inside it, and one placement record
// per material the definition is placed under.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "sketchup/entity.h"
#include "sketchup/face_materials.h"
#include "sketchup/geometry_stream.h"
#include "sketchup/sync/sync_marks.h"
#include "utils/matrix.h"

namespace Vorlux {

class ApiNode;
class MeshMaterialMap;
class SuMaterial;
struct Proxy;

class Definition : public Entity {
 public:
  using MaterialPtr = std::shared_ptr<SuMaterial>;

  explicit Definition(int id);
  // Clears the proxy, destroys the mesh and the placement records' nodes.
  ~Definition();

  Definition(Definition const&) = delete;
  Definition& operator=(Definition const&) = delete;

  // False for a non-definition or a definition with a proxy; otherwise makes
  // the mesh node when missing and returns true.
  bool Evaluate();
  // Writes the whole stream record into the mesh and evaluates it once. The
  // record's arrays are moved into the engine: the caller clears it next.
  bool EvaluateFromStream(GeometryStream& stream);
  // Writes smoothing and subdivision attributes, then restarts the render.
  // False for a null document, no mesh, or a proxy.
  bool SetGeometrySettings(Json::Value const& settings);
  // Destroys the mesh and forgets faces, face materials, slots and records.
  void ClearGeometry();
  // The proxy's node when a proxy with a node is set, else the mesh.
  ApiNode* GetMesh() const;
  bool HasGeometry() const { return GetMesh() != nullptr; }

  void SetMaterial(MaterialPtr const& material, int face_id);
  MaterialPtr GetMaterial(int face_id) const;
  // Rewrites the slot attributes when a face material changed.
  bool TryToRebuildFaceMaterials();
  void UpdateMaterials();
  void RebuildMeshMaterialMaps();

  // One more placement of this definition under `material_id`, when it has
  // geometry. `transform` is host axes, metres.
  void AddInstance(Float4x4 const& transform, int material_id);
  void ClearMatrices();

  void SetProxy(char const* path);
  void UpdateProxy();
  void ClearProxy();

  // The steps of EvaluateFromStream, each writing one attribute (or two).
  void SetMeshName(GeometryStream& stream);
  void SetNumVerticesPerPoly(GeometryStream& stream);
  void SetVertices(GeometryStream& stream);
  void SetVertexIndices(GeometryStream& stream);
  void SetNormals(GeometryStream& stream);
  void SetNormalIndices(GeometryStream& stream);
  void SetUwvCoords(GeometryStream& stream);
  void SetUwvIndices(GeometryStream& stream);
  void SetMaterials(GeometryStream& stream);
  void SetMaterialsNames();

  // The front end's edits of the registry's definitions (ExtDefinition),
  // by id (definition_edits.cpp). "Editable" is a registered definition
  // without a proxy.
  //
  // Registers a new definition; false when the id is taken.
  static bool Add(int id, std::vector<int> aux_ids, std::vector<int> child_ids);
  // Replaces both lists; true when either changed its length (contents are
  // not compared); false when there is no such definition.
  static bool Update(int id, std::vector<int> aux_ids, std::vector<int> child_ids);
  static int NumEntitiesOf(int id);  // 0 without a definition
  static bool SetNumEntities(int id, int count);
  static bool SetEditMode(int id, bool on);  // editable ones only
  // The host id of the material on face `entity_id` (`is_face`) or of the
  // instance `entity_id` inside the editable definition `id`; -1 for none.
  static int MaterialIdOf(int id, int entity_id, bool is_face);
  // Puts host material `material_id` (-1: none) on a face the last stream
  // evaluation named; `apply_now` remaps the mesh at once.
  static bool SetFaceMaterial(int id, int face_id, int material_id, bool apply_now);
  // Rewrites the mesh's slots for every face material.
  static bool RemapAllMaterials(int id);
  // False for an empty path or the path the proxy already has.
  static bool SetProxyFile(int id, std::string const& path);
  static bool ClearProxyOf(int id);
  static bool UpdateProxyOf(int id);

  // Why the model's placements must be walked again after a change of
  // this definition; each setter below marks its reason and tells the
  // geometry sync, which clears the reasons when it walks the model.
  enum Dirty : uint8_t {
    kChildren = 1 << 0,  // the instances placed inside
    kMesh = 1 << 1,      // the mesh node or the proxy
  };
  uint8_t DirtyReasons() const { return dirty_; }
  void ClearDirty() { dirty_ = 0; }

  ApiNode* MeshNode() const { return mesh; }                      // engine mesh node (type 1), or null
  Proxy* ProxyOf() const { return proxy.get(); }                  // geometry that replaces the mesh, or null
  std::vector<int> const& ChildIds() const { return child_ids; }  // instances placed directly inside
  void SetChildIds(std::vector<int> ids);
  void AddChild(int id);
  // Takes the first occurrence of `id` off the list; false when absent.
  bool RemoveChild(int id);
  // The same without telling the application: for a caller that tells it
  // itself (the deletion of a top-level instance).
  bool ForgetChild(int id);
  // Adopts `node` as the mesh (destroying none), or a proxy object as it is.
  void SetMeshNode(ApiNode* node);
  void AttachProxy(std::shared_ptr<Proxy> attached);
  // Someone else deleted `node`: the definition lets go of it where it is
  // its mesh or its proxy's node; true when it was one of them.
  bool DropGeometryNode(ApiNode const* node);

  bool edit_mode = false;                     // vertices get the edit transform
  FaceMaterials face_materials;               // face id -> material (null: none)
  std::map<MaterialPtr, int> material_slots;  // material (null too) -> slot
  // Moves whenever a slot is added or the slots are cleared (code that
  // writes material_slots directly bumps it too): the application checks
  // this, and the slots' count, instead of reading every slot again.
  uint64_t slots_version = 0;
  std::vector<Face> faces;       // faces of the last evaluated stream
  int num_entities = 0;          // stored for the front end only
  size_t num_polys = 0;          // triangles of the last stream
  bool materials_dirty = false;  // a face material changed since 114 was written
  // placement material id (-1: none) -> the record of this definition under it
  std::map<int, std::shared_ptr<MeshMaterialMap>> material_maps;
  std::vector<int> aux_ids;  // only its length matters (update)
  // The geometry sync's notes (sketchup/sync/), not model data.
  DefinitionSyncMark sync;

 private:
  void MarkDirty(uint8_t reasons);
  // ClearGeometry without marking.
  void ReleaseGeometry();

  ApiNode* mesh = nullptr;
  std::shared_ptr<Proxy> proxy;
  std::vector<int> child_ids;
  uint8_t dirty_ = 0;
  // The slot of `material`, appending a new slot `next_slot` when missing.
  int SlotOf(MaterialPtr const& material, int& next_slot);
  // Per-triangle slot numbers for the recorded faces (attribute 114).
  std::vector<int32_t> PolySlots(int& next_slot, bool resolve_from_stream);
  void MapAllMaterials();
};

}  // namespace Vorlux
