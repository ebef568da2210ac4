// The stream's manager operations: target selection, evaluation into the
// active definition, and clearing. The weld itself is StreamBuilder.
#include "sketchup/geometry_stream.h"

#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"

namespace Vorlux {
namespace {

StreamBuilder geometry;

}  // namespace

GeometryStream& SketchupManager::Geometry() { return geometry.Record(); }

StreamBuilder& SketchupManager::Stream() { return geometry; }

void SketchupManager::ClearGeometryStream() { geometry.Clear(); }

}  // namespace Vorlux
