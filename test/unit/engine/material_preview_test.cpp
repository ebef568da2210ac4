// previewMaterial paints a deterministic picture of a material, returning
// only when every byte of the caller's buffer is written.
#include <vector>

#include <gtest/gtest.h>

#include <vorlux/graph.h>
#include <vorlux/item.h>
#include <vorlux/render_engine.h>

namespace Vorlux {
namespace {

// Renders materials into a byte buffer and checks properties of the picture rather than a stored
// image. The fixture makes a fresh root graph per test; Material builds a coloured material in it,
// Render paints it at a fixed size, and At finds single pixels in the result. The last test calls
// the painter directly, as Render expects success.
constexpr uint32_t kSize = 256;

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = ApiRootNodeGraph::create(3080100); }
  void TearDown() override { root_->destroy(); }
  ApiNode* Material(Vec3<float> colour) {
    ApiNode* m = ApiNode::create(17, root_, true);
    // The colour lives in a node owned by pin 30, as its attribute 185.
    m->createInternal(30, 33, true, true)->set(185, colour, true);
    return m;
  }
  // Starts from a pattern the picture never has, so untouched bytes show.
  static std::vector<unsigned char> Render(ApiNode const* node, int32_t type = 1) {
    std::vector<unsigned char> px(kSize * kSize * 4, 7);
    EXPECT_TRUE(ApiRenderEngine::previewMaterial(node, kSize, kSize, 100, 1.0f, type, px.data()));
    return px;
  }
  static unsigned char const* At(std::vector<unsigned char> const& px, uint32_t x, uint32_t y) {
    // Rows follow each other with four bytes per pixel, so pixel (128, 128) starts at (128 * 256 +
    // 128) * 4 = 131584.
    return &px[(y * kSize + x) * 4];
  }
  ApiRootNodeGraph* root_ = nullptr;
};

TEST_F(PreviewTest, SameMaterialSameBytesAndEveryPixelOpaque) {
  ApiNode* red = Material({0.8f, 0.1f, 0.1f});
  std::vector<unsigned char> a = Render(red), b = Render(red);
  EXPECT_EQ(a, b);
  // Byte 3 of each pixel is its alpha, hence the start at 3 and the step of 4.
  for (size_t i = 3; i < a.size(); i += 4) ASSERT_EQ(a[i], 255) << "pixel " << i / 4;
}

TEST_F(PreviewTest, SphereInTheBaseColourLitFromTheUpperLeft) {
  std::vector<unsigned char> px = Render(Material({0.8f, 0.1f, 0.1f}));
  unsigned char const* centre = At(px, 128, 128);
  EXPECT_GT(centre[0], 2 * centre[1]) << "red dominates";
  // The two points lie on opposite sides of the centre, upper left and lower right.
  EXPECT_GT(At(px, 90, 80)[0], At(px, 170, 180)[0]) << "lit side is brighter";
  EXPECT_EQ(At(px, 2, 2)[0], At(px, 2, 2)[1]) << "the corner shows the grey background";
}

TEST_F(PreviewTest, DifferentColoursTexturesAndSwatch) {
  std::vector<unsigned char> red = Render(Material({0.8f, 0.1f, 0.1f}));
  std::vector<unsigned char> blue = Render(Material({0.1f, 0.1f, 0.8f}));
  EXPECT_NE(red, blue);
  ApiNode* textured = ApiNode::create(17, root_, true);
  textured->createInternal(30, 34, true, true)->set(34, "/tmp/a.png", true);
  ApiNode* other = ApiNode::create(17, root_, true);
  other->createInternal(30, 34, true, true)->set(34, "/tmp/b.png", true);
  // The materials differ only in the image path, which alone must change the picture.
  EXPECT_NE(Render(textured), Render(other));
  // Type 2 paints the swatch, whose opposite corners must match in all four bytes.
  std::vector<unsigned char> swatch = Render(Material({0.8f, 0.1f, 0.1f}), 2);
  EXPECT_EQ(std::vector<unsigned char>(At(swatch, 0, 0), At(swatch, 0, 0) + 4),
            std::vector<unsigned char>(At(swatch, 255, 255), At(swatch, 255, 255) + 4));
}

TEST_F(PreviewTest, LinkNodeShowsItsMaterial) {
  ApiNode* red = Material({0.8f, 0.1f, 0.1f});
  ApiNode* link = ApiNode::create(30007, root_, true);
  link->connectTo(82, red, true, false);
  EXPECT_EQ(Render(link), Render(red));
}

TEST_F(PreviewTest, RefusesWhatItCannotPaint) {
  // 16 bytes are exactly a 2 by 2 picture. The final comparison shows that no refused call wrote
  // to them.
  std::vector<unsigned char> px(16, 7);
  ApiNode* m = Material({1, 1, 1});
  EXPECT_FALSE(ApiRenderEngine::previewMaterial(nullptr, 2, 2, 100, 1.0f, 1, px.data()));
  EXPECT_FALSE(ApiRenderEngine::previewMaterial(m, 2, 2, 100, 1.0f, 1, nullptr));
  EXPECT_FALSE(ApiRenderEngine::previewMaterial(m, 0, 2, 100, 1.0f, 1, px.data()));
  m->destroy();
  EXPECT_FALSE(ApiRenderEngine::previewMaterial(m, 2, 2, 100, 1.0f, 1, px.data()));
  EXPECT_EQ(px, std::vector<unsigned char>(16, 7));
}

}  // namespace
}  // namespace Vorlux
