#include "obj_mesh_file.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string_view>
#include <utility>

#include <tiny_obj_loader.h>

#include "safe_file.h"

namespace Vorlux {

namespace {

// tinyobjloader's own reader opens every `mtllib` with a plain ifstream,
// which blocks on a named pipe and reads a device without end: the names
// come from the OBJ file, so they are read like every other named file.
class SafeMaterialReader : public tinyobj::MaterialReader {
 public:
  explicit SafeMaterialReader(std::string folder) : folder_(std::move(folder)) {}
  bool operator()(std::string const& name, std::vector<tinyobj::material_t>* materials,
                  std::map<std::string, int>* names, std::string* warn, std::string* /*err*/) override {
    std::string path = folder_.empty() ? name : folder_ + name;
    std::string text, error;
    if (!SafeFile::ReadRegular(path, SafeFile::kMaxMaterialFile, text, error)) {
      // As a missing .mtl: the faces keep the default slot.
      if (warn) *warn += error + "\n";
      return false;
    }
    std::istringstream in(text);
    tinyobj::LoadMtl(names, materials, &in, warn, nullptr);
    return true;
  }

 private:
  std::string folder_;  // the OBJ's folder with its separator, or ""
};

// The line number of the first `v`, `vn` or `vt` value that is not a finite
// float ("nan", "inf", 1e400, or beyond a float's range); 0 when there is
// none. tinyobjloader reads "nan" as 0 and 1e400 as infinity: either would
// reach the mesh (and the renderer's bounds) as a silently wrong corner.
size_t FirstNonFiniteLine(std::string const& text) {
  size_t line = 0;
  for (size_t at = 0; at < text.size();) {
    ++line;
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    size_t i = at;
    auto blank = [&](size_t k) { return text[k] == ' ' || text[k] == '\t' || text[k] == '\r'; };
    while (i < end && blank(i)) ++i;
    size_t key = i;
    while (i < end && !blank(i)) ++i;
    std::string_view keyword(text.data() + key, i - key);
    if (keyword == "v" || keyword == "vn" || keyword == "vt") {
      while (i < end) {
        while (i < end && blank(i)) ++i;
        size_t start = i;
        while (i < end && !blank(i)) ++i;
        if (start == i) break;
        char const* first = text.data() + start;
        char const* last = text.data() + i;
        if (*first == '+') ++first;
        double value = 0;
        auto parsed = std::from_chars(first, last, value);
        if (parsed.ec == std::errc::result_out_of_range) {
          // Underflow towards zero is a fine (if tiny) value; overflow is not.
          bool tiny = false;
          for (char const* c = first; c < last; ++c)
            if (*c == 'e' || *c == 'E') tiny = c + 1 < last && c[1] == '-';
          if (!tiny) return line;
        } else if (parsed.ec == std::errc() &&
                   (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())) {
          return line;
        }
        // Anything else that is not a number is tinyobjloader's to judge.
      }
    }
    at = end + 1;
  }
  return 0;
}

template <typename T>
bool AllFinite(std::vector<T> const& values) {
  for (T v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

bool IsObjPath(std::string const& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == "obj";
}

bool LoadObjMeshFile(std::string const& path, ObjMeshData& out, std::string& error) {
  out = ObjMeshData{};
  std::string text;
  if (!SafeFile::ReadRegular(path, SafeFile::kMaxMeshFile, text, error)) return false;
  if (size_t line = FirstNonFiniteLine(text)) {
    error = "non-finite coordinate on line " + std::to_string(line) + " of " + path;
    return false;
  }
  size_t slash = path.find_last_of("/\\");
  SafeMaterialReader material_reader(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));

  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warn, parse_error;
  bool parsed = false;
  {
    std::istringstream in(std::move(text));
    parsed = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &parse_error, &in, &material_reader,
                              /*triangulate=*/true, /*default_vcols_fallback=*/false);
  }
  if (!parsed) {
    error = parse_error.empty() ? "cannot read " + path : parse_error;
    return false;
  }

  // Whatever way a value escaped the scan above, a non-finite one never
  // becomes part of a mesh.
  if (!AllFinite(attrib.vertices) || !AllFinite(attrib.normals) || !AllFinite(attrib.texcoords)) {
    error = "non-finite coordinate in " + path;
    return false;
  }

  // Positions, normals and texture coordinates as the file lists them.
  size_t np = attrib.vertices.size() / 3;
  out.positions.resize(np);
  for (size_t i = 0; i < np; ++i)
    out.positions[i] = {attrib.vertices[3 * i], attrib.vertices[3 * i + 1], attrib.vertices[3 * i + 2]};
  size_t nn = attrib.normals.size() / 3;
  out.normals.resize(nn);
  for (size_t i = 0; i < nn; ++i)
    out.normals[i] = {attrib.normals[3 * i], attrib.normals[3 * i + 1], attrib.normals[3 * i + 2]};
  size_t nt = attrib.texcoords.size() / 2;
  out.uvs.resize(nt);
  for (size_t i = 0; i < nt; ++i) out.uvs[i] = {attrib.texcoords[2 * i], attrib.texcoords[2 * i + 1], 1.0f};

  // Slots: the file's materials in order, plus "default" for faces that
  //    name none (or a material the .mtl lacks).
  for (tinyobj::material_t const& m : materials) out.slot_names.push_back(m.name);
  int default_slot = -1;

  // Triangles of every shape, in file order.
  bool all_normals = true, all_uvs = true;
  for (tinyobj::shape_t const& shape : shapes) {
    tinyobj::mesh_t const& mesh = shape.mesh;
    size_t offset = 0;
    for (size_t f = 0; f < mesh.num_face_vertices.size(); ++f) {
      size_t count = mesh.num_face_vertices[f];
      if (count != 3) {  // degenerate faces (points, lines) carry no surface
        offset += count;
        continue;
      }
      bool valid = true;
      for (size_t k = 0; k < 3; ++k) {
        int vi = mesh.indices[offset + k].vertex_index;
        if (vi < 0 || static_cast<size_t>(vi) >= np) valid = false;
      }
      if (!valid) {
        offset += count;
        continue;
      }
      for (size_t k = 0; k < 3; ++k) {
        tinyobj::index_t const& idx = mesh.indices[offset + k];
        out.position_indices.push_back(idx.vertex_index);
        if (idx.normal_index < 0 || static_cast<size_t>(idx.normal_index) >= nn) all_normals = false;
        out.normal_indices.push_back(idx.normal_index);
        if (idx.texcoord_index < 0 || static_cast<size_t>(idx.texcoord_index) >= nt) all_uvs = false;
        out.uv_indices.push_back(idx.texcoord_index);
      }
      out.vertices_per_polygon.push_back(3);
      int material = f < mesh.material_ids.size() ? mesh.material_ids[f] : -1;
      if (material < 0 || static_cast<size_t>(material) >= materials.size()) {
        if (default_slot < 0) {
          default_slot = static_cast<int>(out.slot_names.size());
          out.slot_names.push_back("default");
        }
        material = default_slot;
      }
      out.polygon_slots.push_back(material);
      offset += count;
    }
  }
  if (out.vertices_per_polygon.empty()) {
    error = "no triangles in " + path;
    out = ObjMeshData{};
    return false;
  }
  if (!all_normals) {
    out.normals.clear();
    out.normal_indices.clear();
  }
  if (!all_uvs) {
    out.uvs.clear();
    out.uv_indices.clear();
  }
  return true;
}

}  // namespace Vorlux
