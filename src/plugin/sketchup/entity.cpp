#include "sketchup/entity.h"

namespace Vorlux {

void Entity::InitExt(VALUE klass) {}

}  // namespace Vorlux
