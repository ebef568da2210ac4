#pragma once
// The command line of vorlux-render, and the part of the picture a tile or
// region stands for. Kept apart from the command so that its rules (what is
// refused, how tiles split a picture) are tested on their own.
#include <cstdint>
#include <string>
#include <vector>

namespace Vorlux {
namespace RenderCommand {

struct Options {
  bool assemble = false;
  std::vector<std::string> inputs;  // the scene, or the tiles to assemble
  std::string output;
  uint32_t width = 0, height = 0;  // 0: the scene's own
  uint32_t samples = 0;            // cap on samples per pixel; 0: the engine's default
  uint32_t tile = 0, tiles = 0;    // --tile I/N (1-based); 0: none
  bool hasRegion = false;
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // --region, pixels [x0, x1) x [y0, y1)
  unsigned threads = 0;                     // 0: as many as the machine has
  bool help = false;
};

// False with `error` for a command line that is not one of the two forms.
bool Parse(std::vector<std::string> const& args, Options& out, std::string& error);

std::string Usage();

struct Rect {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The pixels the options ask for out of a width x height picture: the whole,
// tile I of N (bands of rows, the first ones one row shorter when N does
// not divide the height), or the region. False with `error` when the tile
// or region does not fit the picture.
bool PartOf(Options const& options, uint32_t width, uint32_t height, Rect& out, std::string& error);

// What a tile's PNG says of itself, so that --assemble can check that its
// tiles belong to one picture and cover it once.
struct TileNote {
  Rect part;
  uint32_t width = 0, height = 0;  // of the whole picture
  std::string scene;               // fingerprint of the scene file and the options that change pixels
};
std::string WriteNote(TileNote const& note);
bool ReadNote(std::string const& text, TileNote& out);

constexpr char kNoteKey[] = "vorlux-tile";

}  // namespace RenderCommand
}  // namespace Vorlux
