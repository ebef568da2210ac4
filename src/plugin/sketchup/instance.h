#pragma once
// Mirror of one placement of a host component: which definition it places,
// with which transform, with which material for the faces that carry none
// of their own, whether it is visible, and whether it lies inside the
// component the user is editing.
#include <ruby.h>

#include <cstdint>
#include <vector>

#include "sketchup/entity.h"
#include "sketchup/matrix.h"

namespace Vorlux {

class Definition;

// The fields are plain data. Code that writes them directly, rather than
// through the ExtInstance methods, calls SketchupManager::MarkInstanceChanged
// afterwards: the application re-walks only what changed instances reach.
class Instance : public Entity {
 public:
  explicit Instance(int id) : Entity(id, kInstance) {}

  // Folds a pending edit transform into `transform` once (edit mode), or
  // drops it (not in edit mode). Called for every instance the pass reaches.
  void UpdateTransform();

  // Registers the singleton methods of the Ruby class ExtInstance on `klass`.
  static void InitExt(VALUE klass);

  bool edit_mode = false;            // inside the host's active edit context
  bool visible = true;               // hidden ones place only their placements
  int eval_count = 0;                // times the last pass reached it
  Float4x4 transform;                // host axes, metres
  Float4x4 edit_matrix;              // edit transform still to fold in
  std::vector<Float4x4> placements;  // replaces `transform` when not empty
  int definition_id = -1;
  int material_id = -1;              // -1: inherit the parent placement's

  // Where the application found this instance in the model's structure, so
  // that a change to it re-walks only the top-level slots that reach it
  // (geometry_apply.cpp). Every field is stale unless `epoch` is the
  // application's current structure epoch.
  struct ApplyState {
    uint32_t epoch = 0;
    uint32_t top_slot = UINT32_MAX;       // first top-level slot naming it
    const Definition* parent = nullptr;   // first placed definition listing it
    const void* placed = nullptr;         // the application's record of its definition
    bool resolved = false;                // `placed` looked up (null: no definition)
    bool reached = false;                 // reached by the walk
  };
  ApplyState apply;
};

}  // namespace Vorlux
