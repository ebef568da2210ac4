#pragma once
// Mirror of one placement of a host component: which definition it places,
// with which transform, with which material for the faces that carry none
// of their own, whether it is visible, and whether it lies inside the
// component the user is editing.
#include <ruby.h>

#include <vector>

#include "sketchup/entity.h"
#include "sketchup/matrix.h"

namespace Vorlux {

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
};

}  // namespace Vorlux
