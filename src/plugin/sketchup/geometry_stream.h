#pragma once
// The geometry stream of one definition as the front end sends it: welded
// vertex positions (engine space, metres), normals filed per vertex and
// surface, texture coordinates, the corner indices of every triangle and the
// host faces. The mesh builder reads this record when the stream is
// evaluated; the stream is cleared right after.
#include <cstdint>
#include <string>
#include <vector>

#include <vorlux/values.h>

namespace Vorlux {

// One host face of a streamed mesh: its triangles are the vertex_indices
// triples first_poly .. end_poly - 1.
struct Face {
  int32_t face_id;
  int32_t material_id;  // an unregistered id means no material
  int32_t first_poly;
  int32_t end_poly;
};

struct GeometryStream {
  std::vector<Face> faces;                 // one per add_face, in call order
  std::string name;                        // mesh name from set_geometry_stream
  std::vector<Vec3<float>> normals;        // distinct normals, engine axes
  std::vector<Vec3<float>> uvws;           // one per add_uvw
  std::vector<Vec3<float>> mesh_vertices;  // distinct positions, engine space
  std::vector<int32_t> normal_indices;     // into normals
  std::vector<int32_t> uvw_indices;        // into uvws
  std::vector<int32_t> vertex_indices;     // into mesh_vertices; triples
};

}  // namespace Vorlux
