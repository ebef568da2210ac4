#pragma once
// Mirror of one host component definition (and, under id -2, of the model's
// loose geometry): its engine mesh, per-face materials, optional proxy, child
// instances and one placement record per material it is placed under.
#include <ruby.h>

#include "sketchup/entity.h"

namespace Vorlux {

class Definition : public Entity {
 public:
  explicit Definition(int id) : Entity(id, kDefinition) {}

  // Registers the singleton methods of the Ruby class ExtDefinition on `klass`.
  static void InitExt(VALUE klass);
};

}  // namespace Vorlux
