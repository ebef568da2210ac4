#include "sketchup/geometry_apply.h"

namespace Vorlux {

void GeometryApply::InitExt(VALUE klass) {}

}  // namespace Vorlux
