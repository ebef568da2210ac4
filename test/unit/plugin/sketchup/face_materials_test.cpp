// The compact face -> material table against the ordered map it replaces:
// random sequences of stream assignments and single changes give the same
// answers, and a material no face uses any more is let go.
#include "sketchup/face_materials.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "materials/su_material.h"

namespace Vorlux {
namespace {

using MaterialPtr = FaceMaterials::MaterialPtr;

TEST(FaceMaterials, AnswersAsAnOrderedMapOverRandomEdits) {
  std::mt19937 rng(11);
  std::vector<MaterialPtr> pool{nullptr};
  for (int i = 0; i < 6; ++i) pool.push_back(std::make_shared<SuMaterial>(300 + i));
  auto pick = [&] { return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)]; };
  auto face = [&] { return std::uniform_int_distribution<int32_t>(-5, 40)(rng); };

  for (int trial = 0; trial < 200; ++trial) {
    FaceMaterials table;
    std::map<int32_t, MaterialPtr> plain;
    for (int step = 0; step < 12; ++step) {
      if (rng() % 4 == 0) {
        // A new stream: faces in stream order, some named twice.
        std::vector<std::pair<int32_t, MaterialPtr>> faces;
        int const n = static_cast<int>(rng() % 30);
        for (int i = 0; i < n; ++i) faces.emplace_back(face(), pick());
        table.Assign(faces);
        plain.clear();
        for (auto const& f : faces) plain[f.first] = f.second;
      } else {
        const int32_t id = face();
        const MaterialPtr m = pick();
        table.Set(id, m);
        plain[id] = m;
      }
      ASSERT_EQ(table.size(), plain.size()) << "trial " << trial << " step " << step;
      for (int32_t id = -6; id <= 41; ++id) {
        auto it = plain.find(id);
        ASSERT_EQ(table.count(id), it == plain.end() ? 0u : 1u) << "face " << id;
        ASSERT_EQ(table.Get(id), it == plain.end() ? nullptr : it->second) << "face " << id;
      }
    }
  }
}

TEST(FaceMaterials, LetsGoOfMaterialsNoFaceUses) {
  FaceMaterials table;
  auto red = std::make_shared<SuMaterial>(1);
  auto blue = std::make_shared<SuMaterial>(2);
  std::weak_ptr<SuMaterial> red_alive = red, blue_alive = blue;
  // Face 7 is named twice in the stream: red is overwritten at once.
  table.Assign({{7, red}, {8, blue}, {7, blue}});
  red.reset();
  EXPECT_TRUE(red_alive.expired());
  EXPECT_EQ(table.Get(7), blue);
  blue.reset();
  table.Set(7, nullptr);
  EXPECT_FALSE(blue_alive.expired()) << "face 8 still has it";
  table.Set(8, nullptr);
  EXPECT_TRUE(blue_alive.expired());
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.count(8), 1u);
  table.clear();
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace Vorlux
