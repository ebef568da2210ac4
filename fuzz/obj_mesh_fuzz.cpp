// OBJ meshes as the engine reads them for proxies: the loader either fails
// with a reason or gives triangles whose every index lies inside its lists
// and whose every coordinate is finite.
// An input may carry its material library after a line "#%mtl": that part
// is written as "m.mtl" beside the OBJ file.
#include <cmath>
#include <cstdint>
#include <string>

#include <vorlux/vorlux.h>

#include "fuzz_support.h"
#include "obj_mesh_file.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {

void CheckIndices(std::vector<int> const& indices, size_t count, char const* what) {
  for (int i : indices) Check(i >= 0 && static_cast<size_t>(i) < count, what);
}

void CheckFinite(std::vector<Vec3<float>> const& values, char const* what) {
  for (Vec3<float> const& v : values) Check(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z), what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VorluxFuzz::RemovePrivateFolderAtExit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string input(reinterpret_cast<char const*>(data), size);
  std::string mtl;
  size_t split = input.find("\n#%mtl\n");
  if (split != std::string::npos) {
    mtl = input.substr(split + 7);
    input.resize(split + 1);
  }
  std::string const folder = VorluxFuzz::PrivateFolder();
  std::string const path = folder + "/input.obj";
  VorluxFuzz::WriteFile(path, input.data(), input.size());
  VorluxFuzz::WriteFile(folder + "/m.mtl", mtl.data(), mtl.size());

  ObjMeshData mesh;
  std::string error;
  if (LoadObjMeshFile(path, mesh, error)) {
    size_t triangles = mesh.vertices_per_polygon.size();
    Check(triangles > 0, "a loaded mesh has a triangle");
    for (int n : mesh.vertices_per_polygon) Check(n == 3, "every polygon is a triangle");
    Check(mesh.position_indices.size() == 3 * triangles, "three corners per triangle");
    CheckIndices(mesh.position_indices, mesh.positions.size(), "position index in range");
    CheckFinite(mesh.positions, "every position finite");
    CheckFinite(mesh.normals, "every normal finite");
    CheckFinite(mesh.uvs, "every texture coordinate finite");
    Check(mesh.normals.empty() || mesh.normal_indices.size() == mesh.position_indices.size(), "a normal per corner");
    CheckIndices(mesh.normal_indices, mesh.normals.size(), "normal index in range");
    Check(mesh.uvs.empty() || mesh.uv_indices.size() == mesh.position_indices.size(), "a uv per corner");
    CheckIndices(mesh.uv_indices, mesh.uvs.size(), "uv index in range");
    Check(mesh.polygon_slots.size() == triangles, "a slot per triangle");
    CheckIndices(mesh.polygon_slots, mesh.slot_names.size(), "slot in range");
  } else {
    Check(!error.empty(), "a failure says why");
  }

  // The same file through a mesh node, as a proxy loads it.
  ApiRootNodeGraph* root = ApiRootNodeGraph::create(3080100);
  Check(root != nullptr, "a root graph is made");
  if (ApiNode* node = ApiNode::create(1, root, true)) {
    node->set(34, path.c_str(), false);
    node->set(124, false, true);
    size_t corners = node->getIntArray(120).size();
    Check(corners % 3 == 0, "the node holds whole triangles");
  }
  root->destroy();
  return 0;
}
