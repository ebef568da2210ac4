// The reference of the OBJ reading benchmark (bench/obj_read_bench.rb):
// tinyobjloader reads the same file, and the time it takes, the shapes,
// vertices and triangles it found and its peak memory are printed as one
// line of JSON.
//
// Usage: obj_read_tinyobj FILE.obj
#include <sys/resource.h>
#include <tiny_obj_loader.h>

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.obj\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  tinyobj::ObjReaderConfig config;
  config.triangulate = false;  // the example's reader keeps polygons too
  tinyobj::ObjReader reader;
  bool ok = reader.ParseFromFile(argv[1], config);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", argv[1], reader.Error().c_str());
    return 1;
  }
  size_t faces = 0, triangles = 0;
  for (auto const& shape : reader.GetShapes()) {
    for (unsigned char n : shape.mesh.num_face_vertices) {
      ++faces;
      triangles += n >= 3 ? n - 2 : 0;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf(
      "{\"seconds\": %.3f, \"shapes\": %zu, \"vertices\": %zu, \"faces\": %zu, \"triangles\": %zu, "
      "\"peak_mb\": %.1f}\n",
      seconds, reader.GetShapes().size(), reader.GetAttrib().vertices.size() / 3, faces, triangles,
      usage.ru_maxrss / 1024.0);
  return 0;
}
