#pragma once
// Application of the model mirror to the engine: the evaluation pass from the
// root's top-level entities, the geometry group wiring, garbage collection of
// unreached instances, and the flush that empties the whole mirror.
#include <ruby.h>

namespace Vorlux {

class GeometryApply {
 public:
  // Registers `apply_geometry`, `apply_root_geometry` and `flush_geometry`
  // on the Ruby class VorluxExt (`klass`).
  static void InitExt(VALUE klass);
};

}  // namespace Vorlux
