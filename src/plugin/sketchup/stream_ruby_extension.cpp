// ExtStream: one Ruby call per vertex, normal and index of every definition,
// so each method converts its arguments, makes one call into the weld and
// returns. Arguments are all converted before anything is stored.
#include <ruby.h>

#include "nodegraph/deletion_sync.h"
#include "sketchup/spaces.h"
#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"
#include "sketchup/su_ruby_extension.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

using Ruby::Arg::Double;
using Ruby::Arg::Int;
using Ruby::Arg::Text;
using Ruby::Arg::UInt;

VALUE SetGeometryStream(VALUE, VALUE id, VALUE name) {
  const int entity_id = Int(id);
  const std::string mesh_name = Text(name);
  SketchupManager::SetGeometryStream(entity_id, mesh_name);
  return Qtrue;
}

// Worth calling before the first add_vertex, since the weld table is then sized once instead of
// re-filing its keys as it grows. Leaving it out costs time but does not change the result.
VALUE WarmupStream(VALUE, VALUE vertex_count, VALUE index_count) {
  const unsigned int n = UInt(vertex_count);
  const unsigned int m = UInt(index_count);
  SketchupManager::Stream().Reserve(n, m);
  return Qtrue;
}

// Only queues the position: the builder welds once 64 calls are pending or when something needs
// the weld's results.
VALUE AddVertex(VALUE, VALUE x, VALUE y, VALUE z) {
  const double hx = Double(x), hy = Double(y), hz = Double(z);
  SketchupManager::Stream().AddVertex(Spaces::PointToEngine(hx, hy, hz));
  return Qtrue;
}

// No corner is passed, so the normal goes to the vertex sent last. The script must therefore send
// each normal after its own add_vertex and before the next one.
VALUE AddNormal(VALUE, VALUE x, VALUE y, VALUE z, VALUE surface) {
  const double hx = Double(x), hy = Double(y), hz = Double(z);
  const int surface_id = Int(surface);
  SketchupManager::Stream().AddNormal(Spaces::NormalToEngine(hx, hy, hz), surface_id);
  return Qtrue;
}

VALUE AddUvw(VALUE, VALUE u, VALUE v, VALUE q) {
  const double hu = Double(u), hv = Double(v), hq = Double(q);
  SketchupManager::Stream().AddUvw(Spaces::UvwToEngine(hu, hv, hq));
  return Qtrue;
}

// Corners count from 1 in add_vertex order, before welding: 1 is the first call's corner even if
// later calls weld onto the same vertex. 0 throws std::out_of_range.
VALUE AddVertexIndex(VALUE, VALUE corner) {
  SketchupManager::Stream().AddVertexIndex(UInt(corner));
  return Qtrue;
}

// Takes a corner number as add_vertex_index does, not a position in the list of welded normals.
VALUE AddNormalIndex(VALUE, VALUE corner) {
  SketchupManager::Stream().AddNormalIndex(UInt(corner));
  return Qtrue;
}

VALUE AddUvwIndex(VALUE, VALUE uvw) {
  SketchupManager::Stream().AddUvwIndex(Int(uvw));
  return Qtrue;
}

VALUE AddFace(VALUE, VALUE face_id, VALUE material_id, VALUE first, VALUE end) {
  const Face face{Int(face_id), Int(material_id), Int(first), Int(end)};
  SketchupManager::Stream().AddFace(face);
  return Qtrue;
}

// Pending deletions go first so that the evaluation does not meet nodes already deleted in the
// engine. The settings are converted outside the try, so a failure there leaves the stream in
// place.
VALUE EvaluateStream(VALUE, VALUE settings) {
  NodeUtils::DeliverPendingDeletions();
  const std::string text = Text(settings);
  int built = 0;
  try {
    built = SketchupManager::EvaluateStreamLocal(text);
  } catch (...) {
    // The stream is consumed whatever happens to the evaluation.
    SketchupManager::ClearGeometryStream();
    throw;
  }
  SketchupManager::ClearGeometryStream();
  // True from one built result upwards; 0 gives false without raising.
  return Ruby::Result::Bool(built >= 1);
}

}  // namespace

// The handlers above have internal linkage, so a new one is out of Ruby's reach until it is
// registered here.
void SketchupManagerExt::InitStream() {
  VALUE klass = Ruby::DefineClass("ExtStream");
  Ruby::DefineSingleton<&AddFace>(klass, "add_face");
  Ruby::DefineSingleton<&AddNormal>(klass, "add_normal");
  Ruby::DefineSingleton<&AddNormalIndex>(klass, "add_normal_index");
  Ruby::DefineSingleton<&AddUvw>(klass, "add_uvw");
  Ruby::DefineSingleton<&AddUvwIndex>(klass, "add_uvw_index");
  Ruby::DefineSingleton<&AddVertex>(klass, "add_vertex");
  Ruby::DefineSingleton<&AddVertexIndex>(klass, "add_vertex_index");
  Ruby::DefineSingleton<&EvaluateStream>(klass, "evaluate_stream");
  Ruby::DefineSingleton<&SetGeometryStream>(klass, "set_geometry_stream");
  Ruby::DefineSingleton<&WarmupStream>(klass, "warmup_stream");
}

}  // namespace Vorlux
