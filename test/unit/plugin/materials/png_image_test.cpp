#include "materials/png_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "png_reader.h"
#include "utils/files.h"

namespace Vorlux {
namespace {

// Every byte differs from its neighbours, so swapped rows, channels or a
// flip show up.
std::vector<unsigned char> Pattern(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
  // A row of 256 pixels is 1024 bytes, and 1024 * 7 is a multiple of 256, so i * 7 alone would
  // give the 256x256 case identical rows. Adding i / 1024, the row number there, tells them apart.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7 + i / 1024);
  return pixels;
}

class PngImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = Strings::GetUserHome();
    Strings::MakeFolder(folder_, true);  // ctest names a HOME that may not exist yet
    folder_ += "/png";
    Strings::MakeFolder(folder_, false);
    // An earlier run's files are not this process's to write over.
    Strings::CleanUpFolder(folder_);
  }
  std::string Path(std::string const& name) const { return folder_ + "/" + name; }
  std::string folder_;
};

TEST_F(PngImageTest, WritesRgbaRowsTopFirstWithoutTransformation) {
  struct Case {
    int width, height;
  };
  for (Case const& c : {Case{1, 1}, Case{3, 2}, Case{2, 5}, Case{256, 256}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<unsigned char> pixels = Pattern(c.width, c.height);
    const std::string path = Path("image.png");
    ASSERT_TRUE(PngImage::save(pixels.data(), c.width, c.height, path));
    const DecodedPng png = ReadPng(path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, static_cast<png_uint_32>(c.width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(c.height));
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(png.interlace, PNG_INTERLACE_NONE);
    EXPECT_EQ(png.pixels, pixels);
    EXPECT_EQ(png.chunks.front(), "IHDR");
    EXPECT_EQ(png.chunks.back(), "IEND");
    for (std::string const& chunk : png.chunks) {
      EXPECT_TRUE(chunk == "IHDR" || chunk == "IDAT" || chunk == "IEND") << "ancillary chunk " << chunk;
    }
    EXPECT_FALSE(Strings::FileExists(path + ".part"));
  }
}

TEST_F(PngImageTest, FailuresAreFalseAndKeepAnEarlierFile) {
  std::vector<unsigned char> earlier = Pattern(2, 2);
  const std::string kept = Path("kept.png");
  // Large enough for 1000001 RGBA pixels, so the width is the only thing wrong with that case.
  std::vector<unsigned char> big(4 * 1000001, 1);
  struct Case {
    char const* what;
    unsigned char* pixels;
    int width, height;
    std::string path;
  };
  const Case cases[] = {
      {"no pixels", nullptr, 2, 2, kept},
      {"zero width", earlier.data(), 0, 2, kept},
      {"negative height", earlier.data(), 2, -1, kept},
      // Refused inside libpng: its error handling must bring us back.
      {"wider than libpng allows", big.data(), 1000001, 1, kept},
      {"missing folder", earlier.data(), 2, 2, Path("missing/x.png")},
      {"path is a folder", earlier.data(), 2, 2, folder_},
      {"empty path", earlier.data(), 2, 2, ""},
      {"NUL in path", earlier.data(), 2, 2, std::string("kept.png\0x", 10)},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    // Saved again for each case, so that damage done by one refused save cannot show up as a
    // failure of the next.
    ASSERT_TRUE(PngImage::save(earlier.data(), 2, 2, kept));
    EXPECT_FALSE(PngImage::save(c.pixels, c.width, c.height, c.path));
    const DecodedPng png = ReadPng(kept);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.pixels, earlier);
    EXPECT_FALSE(Strings::FileExists(c.path + ".part"));
  }
}

}  // namespace
}  // namespace Vorlux
