#pragma once
// Geometry of a Wavefront OBJ file in the shape of the mesh node's
// attributes: triangles, indexed positions, optional normals and texture
// coordinates, one material slot per triangle and the slot names.
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

struct ObjMeshData {
  std::vector<int> vertices_per_polygon;  // 3 for every triangle
  std::vector<Vec3<float>> positions;
  std::vector<int> position_indices;
  std::vector<Vec3<float>> normals;  // empty unless every corner has one
  std::vector<int> normal_indices;
  std::vector<Vec3<float>> uvs;  // (u, v, 1); empty unless every corner has one
  std::vector<int> uv_indices;
  std::vector<int> polygon_slots;
  std::vector<std::string> slot_names;  // the file's material names; "default" for faces without one
};

// Loads `path` (materials from the .mtl beside it, when there is one).
// False with `error` set when the file cannot be read or holds no triangle.
bool LoadObjMeshFile(std::string const& path, ObjMeshData& out, std::string& error);

// True for paths whose extension is "obj" in any case.
bool IsObjPath(std::string const& path);

}  // namespace Vorlux
