// The texture-scale rules of the materials' Ruby face: which transform a
// material's texture scale is read from, and the scale its preview renders at.
#include "materials/material_requests.h"

#include <gtest/gtest.h>

#include <vector>

#include "materials_fixture.h"

using namespace Vorlux;

namespace {

class TextureScaleTest : public MaterialsTest {
 protected:
  // A glossy material with an image on each listed pin whose UV transform
  // has the given scale.
  static ApiNode* MaterialWith(std::vector<std::pair<PinId, Vec3<float>>> const& images) {
    ApiNode* material = Make(16, true);
    for (auto const& [pin, scale] : images) {
      ApiNode* image = material->createInternal(pin, 34, true, true);
      EXPECT_NE(image, nullptr);
      ApiNode* transform = image ? image->connectedNode(243) : nullptr;
      EXPECT_NE(transform, nullptr);
      if (transform) transform->set(139, scale, true);
    }
    return material;
  }
};

TEST_F(TextureScaleTest, TheFirstMeaningfulTransformDecides) {
  struct Case {
    char const* what;
    std::vector<std::pair<PinId, Vec3<float>>> images;
    bool found;
    Vec2<float> preview;
  };
  const Case cases[] = {
      {"no texture", {}, false, {1, 1}},
      {"identity", {{30, {1, 1, 1}}}, false, {1, 1}},
      {"host scale", {{30, {2, 0.5f, 1}}}, true, {5, 20}},
      {"depth only", {{30, {1, 1, 3}}}, true, {10, 10}},
      {"a zero axis is skipped", {{30, {0, 2, 1}}, {222, {4, 4, 1}}}, true, {2.5f, 2.5f}},
      {"identity is skipped", {{30, {1, 1, 1}}, {222, {0.5f, 8, 1}}}, true, {20, 1.25f}},
      {"pins in index order", {{222, {4, 4, 1}}, {30, {2, 2, 1}}}, true, {5, 5}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    ApiNode* material = MaterialWith(c.images);
    Vec3<float> scale{};
    EXPECT_EQ(FindTextureScale(material, scale), c.found);
    EXPECT_EQ(PreviewScale(material), c.preview);
  }
  Vec3<float> scale{};
  EXPECT_FALSE(FindTextureScale(nullptr, scale));
  EXPECT_EQ(PreviewScale(nullptr), (Vec2<float>{1, 1}));
}

// Only the material's direct inputs count: a texture inside a texture layer
// is not the material's placement.
TEST_F(TextureScaleTest, TexturesBelowADirectInputDoNotCount) {
  ApiNode* material = Make(16, true);
  ApiNode* layer = material->createInternal(30, 80, true, true);
  ASSERT_NE(layer, nullptr);
  ApiNode* image = layer->createInternal(240, 34, true, true);
  ASSERT_NE(image, nullptr);
  image->connectedNode(243)->set(139, Vec3<float>{3, 3, 1}, true);
  Vec3<float> scale{};
  EXPECT_FALSE(FindTextureScale(material, scale));
  EXPECT_EQ(PreviewScale(layer), (Vec2<float>{10.0f / 3, 10.0f / 3}));
}

}  // namespace
