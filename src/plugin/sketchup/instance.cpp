#include "sketchup/instance.h"

namespace Vorlux {

void Instance::InitExt(VALUE klass) {}

}  // namespace Vorlux
