#pragma once
// The model mirror's manager: every mirrored definition, instance and
// material by host id, the root definition (-2) holding the loose geometry,
// the host's edit-mode state, and the one geometry stream.
//
// All state lives at file scope in su_manager.cpp (registry, edit mode) and
// geometry_stream.cpp (the stream). The application pass (sync/)
// is part of this class because it walks and prunes the registries.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sketchup/entity_registry.h"
#include "utils/matrix.h"

namespace Vorlux {

class ApiNode;
class Entity;
class Definition;
class Instance;
class SuMaterial;
struct GeometryStream;
class StreamBuilder;

// The host id of the root definition, the one holding the loose geometry.
constexpr int kRootDefinitionId = -2;

class SketchupManager {
 public:
  using DefinitionMap = std::map<int, std::shared_ptr<Definition>>;
  using GeometryStream = Vorlux::GeometryStream;

  // Start-up: root definition under -2, the Ruby classes ExtStream and
  // ExtUtils, the model methods of VorluxExt. Always true.
  static bool Init();
  // Shutdown: empties every registry and releases the root definition.
  static void Cleanup();
  // Between Init and Cleanup: the engine is there to build into.
  static bool IsRunning();

  // --- Entity registry. A null entry counts as absent everywhere. ---
  static bool IsEntityValid(int id);
  static std::shared_ptr<Entity> GetEntity(int id);
  // The entry of the entity registry when it is a definition (or instance),
  // else null. The root definition is found under -2 while registered.
  static std::shared_ptr<Definition> GetDefinition(int id);
  static std::shared_ptr<Instance> GetInstance(int id);
  static std::shared_ptr<Definition> GetRoot();
  static void SetEntity(int id, std::shared_ptr<Entity> entity);
  static void SetDefinition(int id, std::shared_ptr<Definition> definition);
  static void EraseEntity(int id);
  // Takes an instance out of the edit list (every occurrence).
  static void DiscardEntity(std::shared_ptr<Entity> const& entity);
  static void FlushEntities();
  // The registered entity under `id`, or null, without a reference count
  // (the application looks up every top-level id).
  static Entity* FindEntity(int id);
  // Moves with every change of the entity or definition registry (an entry
  // set, replaced or erased, a flush, the root replaced).
  static uint64_t RegistryGeneration();
  // Registered instances (non-null instance entries).
  static size_t InstanceCount();

  // The registries themselves, for the passes that walk them (application,
  // garbage collection, flush): the entities in no particular order, the
  // definitions in id order. Entries are changed only through the
  // operations above, which keep the generation.
  static EntityRegistry& Entities();
  static DefinitionMap& Definitions();

  // --- Mirrored host materials (held by MaterialMirrors, materials/). ---
  static std::shared_ptr<SuMaterial> GetMaterial(int id);
  static bool IsMaterialValid(int id);
  static void SetMaterial(int id, std::shared_ptr<SuMaterial> material);
  static void FlushMaterials();
  // An engine material node is about to disappear: every mirrored material
  // lets go of it, and the materials left without an engine node (also
  // those that had none) leave the registry.
  static void DiscardVorluxMaterial(ApiNode* node);
  // An engine material node was replaced: materials that render with
  // `old_node` render with `new_node` from now on.
  static void ReplaceVorluxMaterial(ApiNode* old_node, ApiNode* new_node);
  // Someone else deleted `node` (the user, in the engine window): every
  // mirrored material, mesh, proxy and placement record holding it lets go
  // (nothing leaves the registries); the next use rebuilds what it needs.
  static void ForgetNode(ApiNode const* node);
  // Whether some mirrored material renders with `node`.
  static bool HoldsVorluxMaterial(ApiNode const* node);
  // Maps again the meshes of every definition with `material` on a face
  // (installed as MaterialMirrors' re-map at Init).
  static void RemapMeshes(SuMaterial const& material);

  // --- Edit mode. ---
  static void AddEditInstance(std::shared_ptr<Instance> instance);
  static Float4x4 GetEditTransform();
  // Host order, metres (the caller has applied InchesToMeters).
  static void SetEditTransform(Float4x4 const& transform);
  // Clears the edit flag of every listed instance and empties the list;
  // with `reset_matrices` also resets their edit matrices (scene flush).
  static void ClearEditList(bool reset_matrices);
  static void SetActiveEntityId(int id);
  static int GetActiveEntityId();

  // --- Geometry stream (geometry_stream.cpp). ---
  // The record the mesh builder reads (welded vertices, normals, uvws,
  // indices, faces; see geometry_stream.h).
  static GeometryStream& Geometry();
  // The weld that fills the record, for the ExtStream methods.
  static StreamBuilder& Stream();
  // Names the definition the stream builds into; for the root (-2) also
  // registers the root definition again after a scene flush.
  static void SetGeometryStream(int id, std::string const& name);
  static void ClearGeometryStream();
  // 1 when the active definition's mesh was built from the stream, else 0.
  static int EvaluateStreamLocal(std::string const& settings);

  // --- Change tracking for the application (sync/geometry_sync.cpp). ---
  // The instance's own state changed (transform, visibility, material,
  // definition, edit state; its setters call this on the first reason
  // since the last application): the next application re-walks the
  // top-level slots that reach it.
  static void MarkInstanceChanged(Instance& instance);
  // Something else that the application reads changed: the next one walks
  // the whole model again. When in doubt, callers use this.
  static void MarkModelChanged();
  // Registry edits the application can follow without a whole walk, while
  // this is true (it has applied the model and no whole walk is due). A
  // top-level instance is about to leave the registry (false: the next
  // application walks the whole model; call MarkModelChanged).
  static bool FollowsRegistryEdits();
  static bool ForgetTopLevelInstance(Instance& instance);
  // The registry moved on from generation `before` only by edits the
  // application was told of (ForgetTopLevelInstance).
  static void AdoptRegistryChange(uint64_t before);
  // A new instance was registered under `id` (the registry was at `before`).
  static void NoteInstanceAdded(int id, uint64_t before);
  // The definition's child list was `old_ids` until now.
  static void MarkChildrenChanged(Definition& definition, std::vector<int> const& old_ids);

  // --- Geometry application (sync/geometry_sync.cpp). ---
  // What the last ApplyGeometryLocal did, for its log line.
  struct ApplicationSummary {
    bool full = false;              // the whole model was walked
    size_t meshes = 0;              // definitions with geometry (the loose geometry aside)
    size_t records_written = 0;     // scatters whose placements were written
    size_t placements_written = 0;  // the placements those records carry
  };
  static ApplicationSummary const& LastApplication();
  static bool ApplyGeometryLocal();
  // ApplyGeometryLocal, timed, with one INFO line of what it did
  // (application_log.cpp).
  static bool ApplyGeometry();
  static bool ApplyRootGeometryLocal();
  static void FlushGeometryLocal();

  // --- The front end's edits of the model as a whole (model_edits.cpp). ---
  // Evaluates the stream into the active definition (EvaluateStreamLocal)
  // and empties it, whatever happens to the evaluation: a stream is
  // consumed once. True when a mesh was built.
  static bool EvaluateAndConsumeStream(std::string const& settings);
  // Appends `id` to the model's top-level entity list.
  static void AddModelEntity(int id);
  // Empties the model's top-level entity list.
  static void FlushModelEntities();
};

}  // namespace Vorlux
