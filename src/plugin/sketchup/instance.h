#pragma once
// Mirror of one placement of a host component: which definition it places,
// with which transform, with which material for the faces that carry none
// of their own, whether it is visible, and whether it lies inside the
// component the user is editing.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "sketchup/entity.h"
#include "sketchup/sync/sync_marks.h"
#include "utils/matrix.h"

namespace Vorlux {

class Definition;

// What the front end sends for one instance, converted: ids, and the
// transform in host axes and metres.
struct InstanceRecord {
  int id = -1;
  int definition_id = -1;
  int material_id = -1;
  Float4x4 transform;
};

// The fields are plain data. Code that writes them directly, rather than
// through the operations below, calls SketchupManager::MarkInstanceChanged
// afterwards: the application re-walks only what changed instances reach.
class Instance : public Entity {
 public:
  explicit Instance(int id) : Entity(id, kInstance) {}

  // Folds a pending edit transform into `transform` once (edit mode), or
  // drops it (not in edit mode). Called for every instance the pass reaches,
  // so the identity is written only when it is not there already (bit for
  // bit): a store would dirty a line of each.
  void UpdateTransform() {
    static const Float4x4 identity;
    if (edit_mode) {
      if (!edit_matrix.IsIdentity()) {
        transform = transform * edit_matrix;
        edit_matrix = identity;
      }
    } else if (std::memcmp(edit_matrix.Data(), identity.Data(), sizeof(float) * 16) != 0) {
      edit_matrix = identity;
    }
  }

  // The front end's edits of the registry's instances (ExtInstance).
  //
  // Creates and registers an instance, replacing whatever the id named;
  // `edit`: it lies in the edited component (takes the current edit
  // transform and joins the edit list).
  static void Add(InstanceRecord const& record, std::vector<Float4x4> placements, bool edit);
  // Updates the instance `record.id`, or creates it (visible, whatever
  // `visible` says, with the placements `new_placements` gives: they are
  // read only then). True when it was created or anything changed (and then
  // it is marked changed); false when the id names a definition.
  static bool Update(InstanceRecord const& record, bool visible,
                     std::function<std::vector<Float4x4>()> const& new_placements);
  // False when `id` is not a registered instance.
  static bool SetEditMode(int id, bool on);
  // True when the visibility changed.
  static bool SetVisibility(int id, bool on);

  bool edit_mode = false;            // inside the host's active edit context
  bool visible = true;               // hidden ones place only their placements
  int eval_count = 0;                // times the last pass reached it
  Float4x4 transform;                // host axes, metres
  Float4x4 edit_matrix;              // edit transform still to fold in
  std::vector<Float4x4> placements;  // replaces `transform` when not empty
  int definition_id = -1;
  int material_id = -1;  // -1: inherit the parent placement's

  // The geometry sync's notes (sketchup/sync/), not model data.
  InstanceSyncMark sync;
};

}  // namespace Vorlux
