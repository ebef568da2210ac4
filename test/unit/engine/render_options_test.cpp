// vorlux-render's command line: the two forms it takes, what it refuses,
// how tiles split a picture (every row in exactly one tile, whatever the
// split) and the note a tile carries.
#include "render_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Vorlux {
namespace RenderCommand {
namespace {

bool ParseLine(std::vector<std::string> const& args, Options& out, std::string& error) {
  return Parse(args, out, error);
}

// The same Options object goes through three parses without being reset in between.
TEST(RenderOptions, BothFormsParse) {
  Options o;
  std::string error;
  // A tile is written as its number, counted from 1, a slash and the number of tiles, so "3/7"
  // gives tile 3 and tiles 7.
  ASSERT_TRUE(ParseLine({"s.vxpk", "-o", "p.png", "--width", "640", "--height", "480", "--samples", "9", "--tile",
                         "3/7", "--threads", "5"},
                        o, error))
      << error;
  EXPECT_EQ(o.inputs, std::vector<std::string>{"s.vxpk"});
  EXPECT_EQ(o.output, "p.png");
  EXPECT_EQ(o.width, 640u);
  EXPECT_EQ(o.height, 480u);
  EXPECT_EQ(o.samples, 9u);
  EXPECT_EQ(o.tile, 3u);
  EXPECT_EQ(o.tiles, 7u);
  EXPECT_EQ(o.threads, 5u);
  ASSERT_TRUE(ParseLine({"--assemble", "-o", "p.png", "a.png", "b.png"}, o, error)) << error;
  EXPECT_TRUE(o.assemble);
  // One input was left in o by the first parse. A count of 2 shows that Parse replaces the inputs;
  // appending would give 3.
  EXPECT_EQ(o.inputs.size(), 2u);
  ASSERT_TRUE(ParseLine({"s.vxs", "--region", "0,5,10,6", "-o", "p.png"}, o, error)) << error;
  EXPECT_TRUE(o.hasRegion);
  // A region is two corners, x0,y0,x1,y1, not a corner and a size: "0,5,10,6" ends at row 6, which
  // is not part of it, and so covers row 5 alone.
  EXPECT_EQ(o.y1, 6u);
}

TEST(RenderOptions, BadLinesAreRefusedWithAReason) {
  // Regions "5,0,5,5" (no columns) and "0,6,5,5" (rows reversed) are refused, as is a region given
  // with a tile, since both choose the part to render. A width needs a height, and a second -o is
  // an error, not an override.
  std::vector<std::vector<std::string>> const bad = {
      {},
      {"s.vxs"},
      {"s.vxs", "-o"},
      {"-o", "p.png"},
      {"a.vxs", "b.vxs", "-o", "p.png"},
      {"s.vxs", "-o", "p.png", "--width", "10"},
      {"s.vxs", "-o", "p.png", "--width", "0", "--height", "10"},
      {"s.vxs", "-o", "p.png", "--width", "16385", "--height", "10"},
      {"s.vxs", "-o", "p.png", "--width", "16384", "--height", "16384"},
      {"s.vxs", "-o", "p.png", "--width", "-5", "--height", "10"},
      {"s.vxs", "-o", "p.png", "--samples", "0"},
      {"s.vxs", "-o", "p.png", "--samples", "4097"},
      {"s.vxs", "-o", "p.png", "--samples", "2x"},
      {"s.vxs", "-o", "p.png", "--threads", "0"},
      {"s.vxs", "-o", "p.png", "--tile", "0/3"},
      {"s.vxs", "-o", "p.png", "--tile", "4/3"},
      {"s.vxs", "-o", "p.png", "--tile", "1/0"},
      {"s.vxs", "-o", "p.png", "--tile", "1"},
      {"s.vxs", "-o", "p.png", "--tile", "1/2/3"},
      {"s.vxs", "-o", "p.png", "--region", "0,0,5"},
      {"s.vxs", "-o", "p.png", "--region", "5,0,5,5"},
      {"s.vxs", "-o", "p.png", "--region", "0,6,5,5"},
      {"s.vxs", "-o", "p.png", "--region", "0,0,5,5", "--tile", "1/2"},
      {"s.vxs", "-o", "p.png", "--quality"},
      {"s.vxs", "-o", "a.png", "-o", "b.png"},
      {"--assemble", "-o", "p.png"},
      {"--assemble", "-o", "p.png", "a.png", "--threads", "2"},
  };
  for (auto const& line : bad) {
    std::string joined;
    for (auto const& a : line) joined += a + " ";
    SCOPED_TRACE(joined);
    Options o;
    std::string error;
    EXPECT_FALSE(ParseLine(line, o, error));
    EXPECT_FALSE(error.empty());
  }
}

// Every row of the picture is in exactly one tile, the tiles in order,
// none empty, sizes within one row of each other.
TEST(RenderOptions, TilesSplitEveryRowOnce) {
  for (uint32_t height : {1u, 2u, 7u, 97u, 600u, 16384u}) {
    for (uint32_t n : {1u, 2u, 3u, 4u, 7u, 13u, 97u}) {
      // A tile is never empty, so there cannot be more tiles than rows. That refusal is checked
      // after the loops with 8 tiles of 7 rows.
      if (n > height) continue;
      // next is the row where the coming tile has to start. Comparing y0 with it rules out gaps
      // and overlaps, and next ending at height shows that the last row is reached. Sizes may
      // differ by one: 7 rows in 3 tiles make two tiles of 2 rows and one of 3.
      uint32_t next = 0, smallest = height, largest = 0;
      for (uint32_t i = 1; i <= n; ++i) {
        Options o;
        o.tile = i;
        o.tiles = n;
        Rect r;
        std::string error;
        ASSERT_TRUE(PartOf(o, 31, height, r, error)) << error;
        EXPECT_EQ(r.x0, 0u);
        EXPECT_EQ(r.x1, 31u);
        EXPECT_EQ(r.y0, next) << height << " rows, tile " << i << "/" << n;
        ASSERT_GT(r.y1, r.y0);
        smallest = std::min(smallest, r.y1 - r.y0);
        largest = std::max(largest, r.y1 - r.y0);
        next = r.y1;
      }
      EXPECT_EQ(next, height);
      EXPECT_LE(largest - smallest, 1u);
    }
  }
  Options o;
  o.tile = 1;
  o.tiles = 8;
  Rect r;
  std::string error;
  EXPECT_FALSE(PartOf(o, 10, 7, r, error));
  o = Options();
  o.hasRegion = true;
  // x1 is exclusive, so 11 is one past the limit of a picture 10 wide, while 10 by 7 below is the
  // whole picture.
  o.x0 = 0, o.y0 = 0, o.x1 = 11, o.y1 = 2;
  EXPECT_FALSE(PartOf(o, 10, 7, r, error));
  o.x1 = 10;
  o.y1 = 7;
  ASSERT_TRUE(PartOf(o, 10, 7, r, error));
  EXPECT_EQ(r.x1, 10u);
}

TEST(RenderOptions, TileNotesRoundTripAndRefuseWhatDoesNotFit) {
  TileNote note;
  note.part = Rect{3, 4, 10, 7};
  note.width = 10;
  note.height = 7;
  note.scene = "0123456789abcdef-10x7-s4";
  TileNote back;
  ASSERT_TRUE(ReadNote(WriteNote(note), back));
  EXPECT_EQ(back.part.x0, 3u);
  EXPECT_EQ(back.part.y1, 7u);
  EXPECT_EQ(back.scene, note.scene);
  // Refused in turn: no text, a part reaching x 5 in a picture 4 wide, a part without columns, a
  // word after the scene, and no scene.
  for (char const* text : {"", "part 0,0,5,5 of 4x5 scene x", "part 3,0,3,5 of 9x9 scene x",
                           "part 0,0,1,1 of 9x9 scene x trailing", "part 0,0,1,1 of 9x9"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ReadNote(text, back));
  }
}

}  // namespace
}  // namespace RenderCommand
}  // namespace Vorlux
