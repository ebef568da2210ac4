/*
 * Turns the arguments of vorlux-render into an Options, and an Options into the rectangle of
 * pixels to render. Parse checks each option as it reads it, then the rules between options once
 * all are read, since they may come in any order. PartOf runs later, when the picture's real size
 * is known, as that may come from the scene. WriteNote and ReadNote are a pair: the text one
 * prints is the pattern the other scans, so a change to either format must be made in both.
 */
#include "render_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Vorlux {
namespace RenderCommand {
namespace {

// A whole decimal number in [low, high], nothing else in the text.
bool Number(std::string const& text, uint64_t low, uint64_t high, uint32_t& out) {
  // Ten digits reach at most 9999999999, so the 64-bit sum cannot wrap before the range check.
  // Leading zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v < low || v > high) return false;
  out = uint32_t(v);
  return true;
}

std::vector<std::string> Split(std::string const& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty pieces are kept: "1/2/" gives three parts, so the callers' count check refuses it.
  for (size_t at; (at = text.find(by, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// Also bounds the tile count, the region corners and the sizes a note may claim.
constexpr uint32_t kMaxSide = 16384;

}  // namespace

std::string Usage() {
  return "usage: vorlux-render SCENE.vxpk|SCENE.vxs -o PICTURE.png [--width W --height H] [--samples N]\n"
         "                     [--tile I/N | --region X0,Y0,X1,Y1] [--threads T]\n"
         "       vorlux-render --assemble -o PICTURE.png TILE.png...\n";
}

bool Parse(std::vector<std::string> const& args, Options& out, std::string& error) {
  out = Options();
  bool sizeGiven[2] = {false, false};
  for (size_t i = 0; i < args.size(); ++i) {
    std::string const& a = args[i];
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      // Takes the next argument whatever it looks like, even one starting with a dash, and moves
      // the loop past it.
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "-h" || a == "--help") {
      out.help = true;
    } else if (a == "--assemble") {
      out.assemble = true;
    } else if (a == "-o" || a == "--output") {
      if (!value(v)) return false;
      if (!out.output.empty()) return error = "more than one -o", false;
      if (v.empty()) return error = "-o needs a file name", false;
      out.output = v;
    } else if (a == "--width" || a == "--height") {
      if (!value(v)) return false;
      bool w = a == "--width";
      if (!Number(v, 1, kMaxSide, w ? out.width : out.height))
        return error = a + " must be a whole number from 1 to " + std::to_string(kMaxSide) + ", not \"" + v + "\"",
               false;
      sizeGiven[w ? 0 : 1] = true;
    } else if (a == "--samples") {
      if (!value(v)) return false;
      if (!Number(v, 1, 4096, out.samples))
        return error = "--samples must be a whole number from 1 to 4096, not \"" + v + "\"", false;
    } else if (a == "--threads") {
      if (!value(v)) return false;
      uint32_t t = 0;
      if (!Number(v, 1, 1024, t))
        return error = "--threads must be a whole number from 1 to 1024, not \"" + v + "\"", false;
      out.threads = t;
    } else if (a == "--tile") {
      if (!value(v)) return false;
      std::vector<std::string> p = Split(v, '/');
      // N is read first because it is the upper limit for I: "3/2" sets tiles to 2, then 3 is
      // refused.
      if (p.size() != 2 || !Number(p[1], 1, kMaxSide, out.tiles) || !Number(p[0], 1, out.tiles, out.tile))
        return error = "--tile must be I/N with 1 <= I <= N, not \"" + v + "\"", false;
    } else if (a == "--region") {
      if (!value(v)) return false;
      std::vector<std::string> p = Split(v, ',');
      uint32_t c[4];
      bool ok = p.size() == 4;
      for (size_t k = 0; ok && k < 4; ++k) ok = Number(p[k], 0, kMaxSide, c[k]);
      // When a part failed, the rest of c is unset; testing ok first keeps it from being read.
      if (!ok || c[0] >= c[2] || c[1] >= c[3])
        return error = "--region must be X0,Y0,X1,Y1 with X0 < X1 and Y0 < Y1, not \"" + v + "\"", false;
      out.hasRegion = true;
      out.x0 = c[0], out.y0 = c[1], out.x1 = c[2], out.y1 = c[3];
    } else if (a.size() > 1 && a[0] == '-') {
      return error = "unknown option " + a, false;
    } else {
      out.inputs.push_back(a);
    }
  }
  // Help excuses a missing output or scene, but not an option the loop has already refused.
  if (out.help) return true;
  if (out.output.empty()) return error = "no output picture (-o PICTURE.png)", false;
  if (out.assemble) {
    if (out.inputs.empty()) return error = "--assemble needs the tiles to put together", false;
    // Every number here has a minimum of 1 when parsed, so nonzero means the option was given.
    if (sizeGiven[0] || sizeGiven[1] || out.samples || out.tiles || out.hasRegion || out.threads)
      return error = "--assemble takes only -o and the tiles", false;
    return true;
  }
  if (out.inputs.size() != 1) return error = out.inputs.empty() ? "no scene file" : "more than one scene file", false;
  if (sizeGiven[0] != sizeGiven[1]) return error = "--width and --height go together", false;
  // 8192 x 8192 is exactly 2^26 and passes. Without a size given the product is 0, so the scene's
  // own size is not limited here.
  if (uint64_t(out.width) * out.height > (uint64_t(1) << 26))
    return error = "the picture would have more than 64 M pixels", false;
  if (out.tiles && out.hasRegion) return error = "--tile and --region exclude each other", false;
  return true;
}

bool PartOf(Options const& options, uint32_t width, uint32_t height, Rect& out, std::string& error) {
  out = Rect{0, 0, width, height};
  if (options.tiles) {
    // More tiles than rows would leave some bands empty.
    if (options.tiles > height)
      return error = "--tile " + std::to_string(options.tile) + "/" + std::to_string(options.tiles) +
                     ": the picture has only " + std::to_string(height) + " rows",
             false;
    // Each band ends where the next begins, both by the same rounded-down division, so there is no
    // gap or overlap: 10 rows in 3 tiles give 0-3, 3-6 and 6-10.
    out.y0 = uint32_t(uint64_t(options.tile - 1) * height / options.tiles);
    out.y1 = uint32_t(uint64_t(options.tile) * height / options.tiles);
  } else if (options.hasRegion) {
    if (options.x1 > width || options.y1 > height)
      return error = "--region " + std::to_string(options.x0) + "," + std::to_string(options.y0) + "," +
                     std::to_string(options.x1) + "," + std::to_string(options.y1) + " is outside the " +
                     std::to_string(width) + " x " + std::to_string(height) + " picture",
             false;
    out = Rect{options.x0, options.y0, options.x1, options.y1};
  }
  return true;
}

std::string WriteNote(TileNote const& note) {
  char text[256];
  std::snprintf(text, sizeof text, "part %u,%u,%u,%u of %ux%u scene %s", note.part.x0, note.part.y0, note.part.x1,
                note.part.y1, note.width, note.height, note.scene.c_str());
  return text;
}

bool ReadNote(std::string const& text, TileNote& out) {
  out = TileNote();
  unsigned c[6];
  char scene[129] = {0};
  int used = 0;
  // %n is not counted in the result, so 7 means six numbers and the scene. It stores the length
  // read, which refuses trailing text or a scene over 128 characters.
  if (std::sscanf(text.c_str(), "part %u,%u,%u,%u of %ux%u scene %128s%n", &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                  scene, &used) != 7 ||
      size_t(used) != text.size())
    return false;
  out.part = Rect{c[0], c[1], c[2], c[3]};
  out.width = c[4], out.height = c[5];
  out.scene = scene;
  // Assemble relies on this: it indexes its buffers by the part, and takes a width of 0 to mean no
  // tile yet.
  return out.part.x0 < out.part.x1 && out.part.y0 < out.part.y1 && out.part.x1 <= out.width &&
         out.part.y1 <= out.height && out.width <= kMaxSide && out.height <= kMaxSide;
}

}  // namespace RenderCommand
}  // namespace Vorlux
