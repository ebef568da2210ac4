#pragma once
// Mirror of one placement of a host component: definition, transform,
// material for unpainted faces, visibility and edit-mode state.
#include <ruby.h>

#include "sketchup/entity.h"

namespace Vorlux {

class Instance : public Entity {
 public:
  explicit Instance(int id) : Entity(id, kInstance) {}

  // Registers the singleton methods of the Ruby class ExtInstance on `klass`.
  static void InitExt(VALUE klass);
};

}  // namespace Vorlux
