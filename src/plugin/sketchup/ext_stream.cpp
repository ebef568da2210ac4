// The Ruby class ExtStream: one Ruby call per vertex, normal and index of every definition,
// so each method converts its arguments, makes one call into the weld and
// returns. Arguments are all converted before anything is stored.
//
// Beside them, bulk methods that take one flat Array for a whole run of
// corners, texture coordinates, indices or faces: the Ruby call is most of
// the cost of a single call, and a bulk call pays it once per definition.
#include "sketchup/ext_stream.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "nodegraph/deletion_sync.h"
#include "sketchup/stream_builder.h"
#include "sketchup/su_manager.h"
#include "utils/ruby_method.h"
#include "utils/spaces.h"

namespace Vorlux {
namespace {

using Ruby::Arg::Double;
using Ruby::Arg::Float;
using Ruby::Arg::Int;
using Ruby::Arg::Text;
using Ruby::Arg::UInt;

// The manager's weld, looked up once at registration: the per-corner and
// index methods are the hottest calls of the plug-in.
StreamBuilder* builder = nullptr;

VALUE SetGeometryStream(VALUE, VALUE id, VALUE name) {
  int const entity_id = Int(id);
  const std::string mesh_name = Text(name);
  SketchupManager::SetGeometryStream(entity_id, mesh_name);
  return Qtrue;
}

VALUE WarmupStream(VALUE, VALUE vertex_count, VALUE index_count) {
  unsigned int const n = UInt(vertex_count);
  unsigned int const m = UInt(index_count);
  SketchupManager::Stream().Reserve(n, m);
  return Qtrue;
}

// The three numbers of a per-corner call, narrowed to float (which every
// conversion to engine space does first): when all are immediate Floats,
// as streamed coordinates are, one test and no branch per number.
struct Three {
  float a, b, c;
};
inline Three Floats(VALUE a, VALUE b, VALUE c) {
  if (__builtin_expect(Ruby::Arg::AllFlonum(a, b, c), 1)) {
    return {Ruby::Arg::FlonumFloat(a), Ruby::Arg::FlonumFloat(b), Ruby::Arg::FlonumFloat(c)};
  }
  float const fa = Float(a), fb = Float(b), fc = Float(c);
  return {fa, fb, fc};
}

VALUE AddVertex(VALUE, VALUE x, VALUE y, VALUE z) {
  const Three h = Floats(x, y, z);
  builder->AddVertex(Spaces::PointToEngine(h.a, h.b, h.c));
  return Qtrue;
}

VALUE AddNormal(VALUE, VALUE x, VALUE y, VALUE z, VALUE surface) {
  const Three h = Floats(x, y, z);
  int const surface_id = Int(surface);
  builder->AddNormal(Spaces::NormalToEngine(h.a, h.b, h.c), surface_id);
  return Qtrue;
}

VALUE AddUvw(VALUE, VALUE u, VALUE v, VALUE q) {
  const Three h = Floats(u, v, q);
  builder->AddUvw(Spaces::UvwToEngine(h.a, h.b, h.c));
  return Qtrue;
}

VALUE AddVertexIndex(VALUE, VALUE corner) {
  builder->AddVertexIndex(UInt(corner));
  return Qtrue;
}

VALUE AddNormalIndex(VALUE, VALUE corner) {
  builder->AddNormalIndex(UInt(corner));
  return Qtrue;
}

VALUE AddUvwIndex(VALUE, VALUE uvw) {
  builder->AddUvwIndex(Int(uvw));
  return Qtrue;
}

VALUE AddFace(VALUE, VALUE face_id, VALUE material_id, VALUE first, VALUE end) {
  const Face face{Int(face_id), Int(material_id), Int(first), Int(end)};
  builder->AddFace(face);
  return Qtrue;
}

VALUE EvaluateStream(VALUE, VALUE settings) {
  NodeUtils::DeliverPendingDeletions();
  const std::string text = Text(settings);
  return Ruby::Result::Bool(SketchupManager::EvaluateAndConsumeStream(text));
}

// Bulk arguments. Each method first checks the shapes, then converts every
// element exactly as the single call converts its argument (immediates in
// line, anything else through the interpreter's own conversion under
// Protect, so odd elements raise the same TypeError), and only then
// appends: bad input raises before the stream changes.

// Element i of an Array, re-read for every element: converting an odd
// element runs Ruby code, which may change the Array; a missing element
// reads nil, which no conversion accepts.
inline VALUE Element(VALUE array, long i) { return i < RARRAY_LEN(array) ? RARRAY_AREF(array, i) : Qnil; }

// The number of groups of `width` elements in a flat Array.
long Groups(VALUE array, long width, char const* method, char const* what) {
  long const n = Ruby::Arg::Length(array);
  if (n % width != 0) {
    throw std::invalid_argument(std::string(method) + ": " + std::to_string(n) + " " + what +
                                " numbers are not a whole number of groups of " + std::to_string(width));
  }
  return n / width;
}

// add_vertices(positions, normals, surfaces): per corner three position
// numbers (inches, host axes), three normal numbers and a surface id, the
// arguments of one add_vertex and its add_normal.
VALUE AddVertices(VALUE, VALUE positions, VALUE normals, VALUE surfaces) {
  // 1. Shapes.
  const VALUE p = Ruby::Arg::Array(positions);
  const VALUE n = Ruby::Arg::Array(normals);
  const VALUE s = Ruby::Arg::Array(surfaces);
  long const count = Groups(p, 3, "add_vertices", "position");
  if (Groups(n, 3, "add_vertices", "normal") != count || Ruby::Arg::Length(s) != count) {
    throw std::invalid_argument("add_vertices: " + std::to_string(count) + " positions, " +
                                std::to_string(Ruby::Arg::Length(n) / 3) + " normals and " +
                                std::to_string(Ruby::Arg::Length(s)) + " surface ids: one of each per corner");
  }
  // 2. Every element converted.
  std::vector<Vec3<float>> points(static_cast<size_t>(count));
  std::vector<Vec3<float>> directions(static_cast<size_t>(count));
  std::vector<int32_t> ids(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    double const x = Double(Element(p, 3 * i)), y = Double(Element(p, 3 * i + 1)), z = Double(Element(p, 3 * i + 2));
    points[static_cast<size_t>(i)] = Spaces::PointToEngine(x, y, z);
  }
  for (long i = 0; i < count; ++i) {
    double const x = Double(Element(n, 3 * i)), y = Double(Element(n, 3 * i + 1)), z = Double(Element(n, 3 * i + 2));
    directions[static_cast<size_t>(i)] = Spaces::NormalToEngine(x, y, z);
  }
  for (long i = 0; i < count; ++i) ids[static_cast<size_t>(i)] = Int(Element(s, i));
  // 3. The weld, in call order.
  SketchupManager::Stream().AddCorners(points.data(), directions.data(), ids.data(), static_cast<size_t>(count));
  return Qtrue;
}

// add_uvws(uvws): per texture coordinate u, v, q, as add_uvw takes them.
VALUE AddUvws(VALUE, VALUE uvws) {
  const VALUE a = Ruby::Arg::Array(uvws);
  long const count = Groups(a, 3, "add_uvws", "texture coordinate");
  std::vector<Vec3<float>> coords(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    double const u = Double(Element(a, 3 * i)), v = Double(Element(a, 3 * i + 1)), q = Double(Element(a, 3 * i + 2));
    coords[static_cast<size_t>(i)] = Spaces::UvwToEngine(u, v, q);
  }
  SketchupManager::Stream().AddUvws(coords.data(), coords.size());
  return Qtrue;
}

std::vector<uint32_t> Corners(VALUE array) {
  const VALUE a = Ruby::Arg::Array(array);
  std::vector<uint32_t> out(static_cast<size_t>(Ruby::Arg::Length(a)));
  for (size_t i = 0; i < out.size(); ++i) out[i] = UInt(Element(a, static_cast<long>(i)));
  return out;
}

// add_vertex_indices / add_normal_indices: one-based corner numbers.
VALUE AddVertexIndices(VALUE, VALUE corners) {
  const std::vector<uint32_t> numbers = Corners(corners);
  SketchupManager::Stream().AddVertexIndices(numbers.data(), numbers.size());
  return Qtrue;
}

VALUE AddNormalIndices(VALUE, VALUE corners) {
  const std::vector<uint32_t> numbers = Corners(corners);
  SketchupManager::Stream().AddNormalIndices(numbers.data(), numbers.size());
  return Qtrue;
}

// add_uvw_indices: one-based texture coordinate numbers.
VALUE AddUvwIndices(VALUE, VALUE uvws) {
  const VALUE a = Ruby::Arg::Array(uvws);
  std::vector<int32_t> numbers(static_cast<size_t>(Ruby::Arg::Length(a)));
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = Int(Element(a, static_cast<long>(i)));
  SketchupManager::Stream().AddUvwIndices(numbers.data(), numbers.size());
  return Qtrue;
}

// add_faces(faces): per face its id, material id, first and end triangle.
VALUE AddFaces(VALUE, VALUE faces) {
  const VALUE a = Ruby::Arg::Array(faces);
  long const count = Groups(a, 4, "add_faces", "face");
  std::vector<Face> out(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    Face& f = out[static_cast<size_t>(i)];
    f.face_id = Int(Element(a, 4 * i));
    f.material_id = Int(Element(a, 4 * i + 1));
    f.first_poly = Int(Element(a, 4 * i + 2));
    f.end_poly = Int(Element(a, 4 * i + 3));
  }
  SketchupManager::Stream().AddFaces(out.data(), out.size());
  return Qtrue;
}

}  // namespace

void ExtStream::Init() {
  builder = &SketchupManager::Stream();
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
  Ruby::DefineSingleton<&AddVertices>(klass, "add_vertices");
  Ruby::DefineSingleton<&AddUvws>(klass, "add_uvws");
  Ruby::DefineSingleton<&AddVertexIndices>(klass, "add_vertex_indices");
  Ruby::DefineSingleton<&AddNormalIndices>(klass, "add_normal_indices");
  Ruby::DefineSingleton<&AddUvwIndices>(klass, "add_uvw_indices");
  Ruby::DefineSingleton<&AddFaces>(klass, "add_faces");
}

}  // namespace Vorlux
