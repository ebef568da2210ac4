#include "sketchup/definition.h"

namespace Vorlux {

void Definition::InitExt(VALUE klass) {}

}  // namespace Vorlux
