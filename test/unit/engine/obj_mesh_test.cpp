// A mesh node whose file path names an OBJ file loads its geometry when
// evaluated.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "../support/blocking_files.h"

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include "obj_mesh_file.h"

namespace Vorlux {
namespace {

std::string const kAssimp = "/usr/share/assimp/models/OBJ/";
std::string const kOwn = std::string(VORLUX_TEST_DATA) + "/engine/";

class ObjMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ApiRootNodeGraph::create(3080100);
    ASSERT_NE(root_, nullptr);
    mesh_ = ApiNode::create(1, root_, true);
    ASSERT_NE(mesh_, nullptr);
  }
  void TearDown() override { root_->destroy(); }
  // As a host sets a proxy file: the path without evaluation, then the
  // reload flag with it.
  void Load(std::string const& path) {
    mesh_->set(34, path.c_str(), false);
    mesh_->set(124, false, true);
  }
  ApiRootNodeGraph* root_ = nullptr;
  ApiNode* mesh_ = nullptr;
};

TEST_F(ObjMeshTest, QuadBoxBecomesTriangles) {
  Load(kAssimp + "box.obj");
  EXPECT_EQ(mesh_->getFloat3Array(190).size(), 8u);
  EXPECT_EQ(mesh_->getIntArray(189).size(), 12u) << "six quads, two triangles each";
  EXPECT_EQ(mesh_->getIntArray(120).size(), 36u);
  for (int count : mesh_->getIntArray(189)) EXPECT_EQ(count, 3);
  EXPECT_EQ(mesh_->getFloat3Array(190)[0], (Vec3<float>{-0.5f, -0.5f, 0.5f}));
  // "usemtl Default" without a material library: one slot for every face.
  ApiArray<std::string> slots = mesh_->getStringArray(63);
  ASSERT_EQ(slots.size(), 1u);
  for (int slot : mesh_->getIntArray(114)) EXPECT_EQ(slot, 0);
  EXPECT_EQ(mesh_->getFloat3Array(80).size(), 0u) << "the file has no normals";
}

TEST_F(ObjMeshTest, SlotsNormalsAndTextureCoordinates) {
  Load(kOwn + "two_slots.obj");
  ApiArray<std::string> slots = mesh_->getStringArray(63);
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0], "red");
  EXPECT_EQ(slots[1], "blue");
  ApiArray<int32_t> faces = mesh_->getIntArray(114);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0], 0);
  EXPECT_EQ(faces[1], 1);
  EXPECT_EQ(mesh_->getFloat3Array(80).size(), 1u);
  EXPECT_EQ(mesh_->getIntArray(115).size(), 6u);
  ApiArray<Vec3<float>> uvs = mesh_->getFloat3Array(184);
  ASSERT_EQ(uvs.size(), 4u);
  EXPECT_EQ(uvs[2], (Vec3<float>{1, 1, 1})) << "(u, v, 1)";
  EXPECT_EQ(mesh_->getIntArray(119).size(), 6u);
}

TEST_F(ObjMeshTest, UnreadableFileKeepsTheGeometryItHad) {
  Load(kOwn + "two_slots.obj");
  ASSERT_EQ(mesh_->getFloat3Array(190).size(), 4u);
  for (std::string bad : {kOwn + "missing.obj", std::string("/usr/share/assimp/models/invalid/empty.obj")}) {
    SCOPED_TRACE(bad);
    Load(bad);
    EXPECT_EQ(mesh_->getFloat3Array(190).size(), 4u);
  }
  EXPECT_STREQ(mesh_->getString(34), "/usr/share/assimp/models/invalid/empty.obj");
}

TEST_F(ObjMeshTest, OtherExtensionsAreNotLoaded) {
  Load(kOwn + "two_slots.mtl");
  EXPECT_EQ(mesh_->getFloat3Array(190).size(), 0u);
}

TEST(ObjMeshFile, ExtensionAndDirectReads) {
  EXPECT_TRUE(IsObjPath("a/b.OBJ"));
  EXPECT_TRUE(IsObjPath("b.obj"));
  EXPECT_FALSE(IsObjPath("obj"));
  EXPECT_FALSE(IsObjPath("a.obj/b"));
  EXPECT_FALSE(IsObjPath("a.vxs"));

  ObjMeshData data;
  std::string error;
  EXPECT_FALSE(LoadObjMeshFile(kOwn + "missing.obj", data, error));
  EXPECT_FALSE(error.empty());
  // Faces of every shape, triangles only, every index in range.
  ASSERT_TRUE(LoadObjMeshFile(kAssimp + "spider.obj", data, error)) << error;
  EXPECT_EQ(data.position_indices.size(), 3 * data.vertices_per_polygon.size());
  EXPECT_EQ(data.polygon_slots.size(), data.vertices_per_polygon.size());
  for (int slot : data.polygon_slots) ASSERT_LT(static_cast<size_t>(slot), data.slot_names.size());
  for (int index : data.position_indices) ASSERT_LT(static_cast<size_t>(index), data.positions.size());
}

// A file the mesh names, or a material library the OBJ names, may be a named
// pipe or a device: each is refused at once, as a missing file is.
TEST_F(ObjMeshTest, PipesAndDevicesAreMissingFilesForMeshesAndMaterialLibraries) {
  char pattern[] = "/tmp/vorlux-obj-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string const dir = pattern;
  {
    BlockingFiles objs(dir, ".obj");
    BlockingFiles mtls(dir, ".mtl");
    Load(kOwn + "two_slots.obj");
    ASSERT_EQ(mesh_->getFloat3Array(190).size(), 4u);
    for (std::string const& bad : {objs.pipe(), objs.zero()}) {
      SCOPED_TRACE(bad);
      Load(bad);
      EXPECT_EQ(mesh_->getFloat3Array(190).size(), 4u) << "kept what it had";
      ObjMeshData data;
      std::string error;
      EXPECT_FALSE(LoadObjMeshFile(bad, data, error));
      EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    // The geometry loads; the faces fall to the default slot, as with a
    // missing library.
    for (std::string const& library : {std::string("pipe.mtl"), std::string("zero.mtl"), std::string("none.mtl")}) {
      SCOPED_TRACE(library);
      std::string const obj = dir + "/uses_" + library + ".obj";
      std::ofstream(obj) << "mtllib " << library << "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
      ObjMeshData data;
      std::string error;
      ASSERT_TRUE(LoadObjMeshFile(obj, data, error)) << error;
      EXPECT_EQ(data.slot_names, std::vector<std::string>{"default"});
      EXPECT_EQ(data.vertices_per_polygon.size(), 1u);
    }
    EXPECT_FALSE(objs.released() || mtls.released()) << "a reader blocked on a pipe";
  }
  std::string const cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

TEST(ObjMeshFile, MaterialLibraryBesideTheFileIsStillRead) {
  ObjMeshData data;
  std::string error;
  ASSERT_TRUE(LoadObjMeshFile(kOwn + "two_slots.obj", data, error)) << error;
  EXPECT_EQ(data.slot_names, (std::vector<std::string>{"red", "blue"}));
}

// Coordinates that are not finite floats would put infinities or NaN into
// the mesh and from there into the renderer: the file is refused with the
// line that holds the value, and a mesh keeps what it had.
TEST_F(ObjMeshTest, NonFiniteCoordinatesRefuseTheFile) {
  char pattern[] = "/tmp/vorlux-obj-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  std::string const dir = pattern;
  std::string const triangle = "v 0 0 0\nv 1 0 0\n";
  std::string const faces = "vt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";
  struct Case {
    char const* name;
    std::string text;
    std::string line;  // in the error; "" for a file that loads
  } const cases[] = {
      {"overflow", triangle + "v 0 0 1e400\n" + faces, "line 3"},
      {"beyond_float", triangle + "v 0 1e39 0\n" + faces, "line 3"},
      {"nan", triangle + "v nan 0 0\n" + faces, "line 3"},
      {"signed_nan", triangle + "v 0 -NaN 0\n" + faces, "line 3"},
      {"inf", "v inf 0 0\n" + triangle + faces, "line 1"},
      {"plus_infinity", triangle + "v 0 0 +infinity\n" + faces, "line 3"},
      {"normal", triangle + "v 0 1 0\nvt 0 0\nvn 0 nan 1\nf 1/1/1 2/1/1 3/1/1\n", "line 5"},
      {"texture", triangle + "v 0 1 0\nvt 1e400 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n", "line 4"},
      {"indented_crlf", triangle + "  v\t0 0 -1e999\r\n" + faces, "line 3"},
      // Controls: a value that underflows is zero, a large float is fine.
      {"underflow", triangle + "v 0 1e-400 1\n" + faces, ""},
      {"large", triangle + "v 0 3e38 -3e38\n" + faces, ""},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const path = dir + "/" + c.name + ".obj";
    std::ofstream(path, std::ios::binary) << c.text;
    ObjMeshData data;
    std::string error;
    bool loaded = LoadObjMeshFile(path, data, error);
    if (c.line.empty()) {
      EXPECT_TRUE(loaded) << error;
      for (Vec3<float> const& p : data.positions)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
      continue;
    }
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(data.positions.empty() && data.normals.empty() && data.uvs.empty());
    EXPECT_NE(error.find("non-finite coordinate on " + c.line + " of " + path), std::string::npos) << error;
    Load(kOwn + "two_slots.obj");
    ASSERT_EQ(mesh_->getFloat3Array(190).size(), 4u);
    Load(path);
    EXPECT_EQ(mesh_->getFloat3Array(190).size(), 4u) << "kept what it had";
  }
  std::string const cmd = "rm -rf '" + dir + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace Vorlux
