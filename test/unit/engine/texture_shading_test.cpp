// Image textures in the engine's pictures and material previews: a face
// whose material shows an image takes the image's colours through the
// mesh's texture coordinates and the image's UV transform; a preview of a
// textured material shows the texture, not one flat colour.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace Vorlux {
namespace {

int Encode(float linear) { return int(std::lround(std::pow(std::min(1.f, std::max(0.f, linear)), 1 / 2.2f) * 255)); }

class TextureShadingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    char pattern[] = "/tmp/vorlux-texture-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    rt_ = make(56);
    ASSERT_TRUE(ApiRenderEngine::setRenderTargetNode(rt_));
    group_ = make(3);
    rt_->connectTo(111, group_);
    rt_->inputNode(311)->setPinValue(198, Vec2<int32_t>{100, 100});
    // White light everywhere: a face facing the camera gets half of it.
    rt_->createInternal(43, 37, true, true)->setPinValue(240, Vec3<float>{1, 1, 1});
    // Looking straight at the square [-1, 1]^2 (z = 0) so that it fills
    // the picture: 90 degrees across from 1 m away.
    ApiNode* cam = rt_->inputNode(19);
    cam->setPinValue(133, Vec3<float>{0, 0, 1});
    cam->setPinValue(235, Vec3<float>{0, 0, 0});
    cam->setPinValue(248, Vec3<float>{0, 1, 0});
    cam->setPinValue(53, 90.0f);
  }
  void TearDown() override {
    std::system(("rm -rf '" + dir_ + "'").c_str());
    EngineTest::TearDown();
  }

  // An 8 x 8 image of four quarters: top red, green; bottom blue, white.
  std::string Checker() {
    ApiPicture p;
    p.width = p.height = 8;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        bool right = x >= 4, bottom = y >= 4;
        unsigned char r = !bottom && !right ? 255 : bottom && right ? 255 : 0;
        unsigned char g = !bottom && right ? 255 : bottom && right ? 255 : 0;
        unsigned char b = bottom ? 255 : 0;
        p.rgba.insert(p.rgba.end(), {r, g, b, 255});
      }
    std::string path = dir_ + "/checker.png";
    EXPECT_TRUE(ApiRenderPicture::writePng(p, path.c_str())) << ApiRenderPicture::lastError();
    return path;
  }

  // A diffuse material whose colour is an image texture of `path`.
  ApiNode* Textured(std::string const& path) {
    ApiNode* m = make(17);
    ApiNode* image = m->createInternal(30, 34, true, true);
    image->set(34, path.c_str(), true);
    return m;
  }

  // The square as two triangles, texture coordinates (0, 0) at its lower
  // left to (1, 1) at its upper right, in slot "square".
  ApiNode* Square(bool withUvs = true) {
    std::vector<Vec3<float>> v = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    std::vector<int32_t> corners = {0, 1, 2, 0, 2, 3};
    ApiNode* mesh = make(1);
    mesh->setArray(190, v.data(), v.size());
    mesh->setArray(189, std::vector<int32_t>{3, 3});
    mesh->setArray(120, corners.data(), corners.size());
    if (withUvs) {
      std::vector<Vec3<float>> uv = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      mesh->setArray(184, uv.data(), uv.size());
      mesh->setArray(119, corners.data(), corners.size());
    }
    mesh->setArray(114, std::vector<int32_t>{0, 0});
    char const* names[] = {"square"};
    mesh->setArray(63, names, 1);
    return mesh;
  }

  void Show(ApiNode* mesh, ApiNode* material) {
    ApiNode* map = make(2);
    map->connectTo(59, mesh);
    ASSERT_TRUE(map->connectTo("square", material));
    ApiNode* s = make(5);
    s->connectTo(59, map);
    std::vector<Matrix<float>> one = {gIdentityMatrixF};
    s->setArray(170, one.data(), one.size());
    group_->connectToIx(0, s);
  }

  ApiPicture Render() {
    ApiPicture p;
    EXPECT_TRUE(vt::renderPictureNow(p, 1)) << vt::lastPictureError();
    return p;
  }

  static void ExpectColour(Vec4<int32_t> got, Vec3<float> linear, char const* what) {
    EXPECT_NEAR(got.x, Encode(linear.x), 3) << what;
    EXPECT_NEAR(got.y, Encode(linear.y), 3) << what;
    EXPECT_NEAR(got.z, Encode(linear.z), 3) << what;
  }

  std::string dir_;
  ApiNode* rt_ = nullptr;
  ApiNode* group_ = nullptr;
};

// Each quarter of the picture shows the texel that lies there (v counts up
// from the image's bottom row), at half the light.
TEST_F(TextureShadingTest, FaceShowsTheImageThroughItsTextureCoordinates) {
  Show(Square(), Textured(Checker()));
  ApiPicture p = Render();
  ExpectColour(vt::pixelAt(p, 10, 10), {0.5f, 0, 0}, "upper left: red");
  ExpectColour(vt::pixelAt(p, 90, 10), {0, 0.5f, 0}, "upper right: green");
  ExpectColour(vt::pixelAt(p, 10, 90), {0, 0, 0.5f}, "lower left: blue");
  ExpectColour(vt::pixelAt(p, 90, 90), {0.5f, 0.5f, 0.5f}, "lower right: white");
  // Between two texels the lookup blends them: at the top edge's middle,
  // half red and half green (in linear light).
  Vec4<int32_t> middle = vt::pixelAt(p, 50, 2);
  EXPECT_NEAR(middle.x, Encode(0.25f), 12);
  EXPECT_NEAR(middle.y, Encode(0.25f), 12);
}

// A UV transform that scales by 2 repeats the image twice across the face:
// the upper left quarter now holds the whole image.
TEST_F(TextureShadingTest, UvTransformOfTheImageNodeScalesTheLookup) {
  ApiNode* material = Textured(Checker());
  Matrix<float> twice{{{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}}};
  ASSERT_TRUE(material->inputNode(30)->setPinValue(243, twice));
  Show(Square(), material);
  ApiPicture p = Render();
  ExpectColour(vt::pixelAt(p, 5, 5), {0.5f, 0, 0}, "red again in the first repeat");
  ExpectColour(vt::pixelAt(p, 45, 5), {0, 0.5f, 0}, "green at the first repeat's right");
  ExpectColour(vt::pixelAt(p, 55, 5), {0.5f, 0, 0}, "red at the second repeat's left");
}

// Without texture coordinates, or with an image that cannot be read, the
// face shows the stand-in colour of the image's path, one colour all over.
TEST_F(TextureShadingTest, NoCoordinatesOrNoImageShowOneColour) {
  for (bool uvs : {false, true}) {
    vt::resetEngine();
    SetUp();
    std::string path = uvs ? dir_ + "/missing.png" : Checker();
    Show(Square(uvs), Textured(path));
    ApiPicture p = Render();
    EXPECT_EQ(vt::pixelAt(p, 10, 10), vt::pixelAt(p, 90, 90)) << (uvs ? "missing image" : "no coordinates");
  }
}

// The preview of a textured material shows the texture on its sphere:
// several colours of the image, where a plain material shows one hue.
TEST_F(TextureShadingTest, PreviewOfATexturedMaterialShowsTheTexture) {
  constexpr uint32_t kSize = 64;
  std::vector<unsigned char> px(kSize * kSize * 4);
  ASSERT_TRUE(ApiRenderEngine::previewMaterial(Textured(Checker()), kSize, kSize, 100, 1.0f, 1, px.data()));
  bool reddish = false, bluish = false, greenish = false;
  for (uint32_t y = kSize / 4; y < 3 * kSize / 4; ++y)
    for (uint32_t x = kSize / 4; x < 3 * kSize / 4; ++x) {
      unsigned char const* c = &px[(y * kSize + x) * 4];
      reddish |= c[0] > c[1] + 40 && c[0] > c[2] + 40;
      greenish |= c[1] > c[0] + 40 && c[1] > c[2] + 40;
      bluish |= c[2] > c[0] + 40 && c[2] > c[1] + 40;
    }
  EXPECT_TRUE(reddish && greenish && bluish) << "red " << reddish << ", green " << greenish << ", blue " << bluish;
  // The swatch shows the image across it once: red at its upper left.
  ASSERT_TRUE(ApiRenderEngine::previewMaterial(Textured(Checker()), kSize, kSize, 100, 1.0f, 2, px.data()));
  EXPECT_GT(px[(4 * kSize + 4) * 4], px[(4 * kSize + 4) * 4 + 2] + 40);
}

// A JPEG file (Debian's assimp-testmodels) decodes too: the wood shows as
// many shades across the face, not the one stand-in colour.
TEST_F(TextureShadingTest, JpegImagesDecode) {
  std::string const wood = "/usr/share/assimp/models/OBJ/drkwood2.jpg";
  if (access(wood.c_str(), R_OK) != 0) GTEST_SKIP() << wood << " not installed (assimp-testmodels)";
  Show(Square(), Textured(wood));
  ApiPicture p = Render();
  std::vector<int32_t> reds;
  for (uint32_t y = 5; y < 95; y += 10)
    for (uint32_t x = 5; x < 95; x += 10) reds.push_back(vt::pixelAt(p, x, y).x);
  std::sort(reds.begin(), reds.end());
  EXPECT_GT(reds.back() - reds.front(), 20) << "shades of the wood";
}

}  // namespace
}  // namespace Vorlux
