// vorlux-render: the engine's standalone renderer. It opens a scene file
// (.vxs scene text or a .vxpk package), renders the render target the file
// was written from with the same renderer as ApiRenderPicture, and writes a
// PNG file: the whole picture, one tile (a band of rows) or a region of it.
// Tiles rendered anywhere and put together with --assemble give exactly the
// bytes of the whole picture, so a farm of machines can share one picture.
//
// Exit status 0 when the picture is written, 1 with a message on stderr
// otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/render_engine.h>
#include <vorlux/render_picture.h>
#include "render_options.h"
#include "renderer_png.h"
#include "renderer_rays.h"
#include "renderer_scene.h"
#include "renderer_trace.h"
#include "safe_file.h"
#include "scene_io.h"

namespace Vorlux {
namespace RenderCommand {
namespace {

constexpr NodeType kRenderTargetType = 56;

struct Failure {
  std::string message;
};

// Progress on a terminal, once a render has taken more than two seconds
// (VORLUX_PROGRESS_AFTER seconds, when set): one line, rewritten in place,
// cleared at the end.
class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown), start_(std::chrono::steady_clock::now()) {
    if (char const* after = std::getenv("VORLUX_PROGRESS_AFTER")) {
      char* end = nullptr;
      double seconds = std::strtod(after, &end);
      if (end != after && seconds >= 0 && seconds < 1e6) after_ = seconds;
    }
    if (shown_) thread_ = std::thread([this] { Run(); });
  }
  ~Progress() { Stop(); }
  void Stage(char const* what, uint32_t rows = 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    stage_ = what;
    rows_ = rows;
  }
  std::atomic<uint32_t> rowsDone{0};
  void Stop() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
    if (printed_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    do {
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      if (seconds < after_) continue;
      if (rows_)
        std::fprintf(stderr, "\r\033[Kvorlux-render: %s: %u of %u rows (%.0f %%), %.0f s", stage_, rowsDone.load(),
                     rows_, 100.0 * rowsDone.load() / rows_, seconds);
      else
        std::fprintf(stderr, "\r\033[Kvorlux-render: %s, %.0f s", stage_, seconds);
      std::fflush(stderr);
      printed_ = true;
    } while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; }));
  }

  bool shown_;
  double after_ = 2;
  std::chrono::steady_clock::time_point start_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  char const* stage_ = "reading the scene";
  uint32_t rows_ = 0;
  bool done_ = false;
  bool printed_ = false;
};

// FNV-1a (64 bits) of the scene file: tiles of one picture must come from
// the same file.
std::string Fingerprint(std::string const& path, uint32_t width, uint32_t height, uint32_t samples) {
  std::string bytes, error;
  uint64_t h = 14695981039346656037ull;
  if (SafeFile::ReadRegular(path, SafeFile::kMaxPackage, bytes, error))
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[64];
  std::snprintf(text, sizeof text, "%016llx-%ux%u-s%u", static_cast<unsigned long long>(h), width, height, samples);
  return text;
}

// The picture goes to a fresh name beside the target, renamed when whole.
void WritePicture(ApiPicture const& picture, std::string const& path, std::string const& note) {
  std::string temp;
  int const fd = SafeFile::CreateBeside(path, temp);
  if (fd < 0) throw Failure{"cannot write " + path + ": " + std::strerror(errno)};
  std::string error;
  if (!Render::WritePng(picture, temp.c_str(), error, note.empty() ? nullptr : kNoteKey, note, fd)) {
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + path + ": " + error};
  }
  if (!SafeFile::ReplaceWith(temp, path)) throw Failure{"cannot write " + path + ": " + std::strerror(errno)};
}

void RenderScene(Options const& options) {
  Progress progress(::isatty(STDERR_FILENO) == 1);
  std::string const& scene = options.inputs[0];

  // 1. The scene, into the project, and the render target it was written from.
  ApiRootNodeGraph* root = ApiProjectManager::rootNodeGraph();
  if (!root->import(scene.c_str())) throw Failure{"cannot open " + scene + ": " + SceneIo::LastError()};
  ApiNode* target = SceneIo::LastImportRenderTarget();
  if (!target) target = root->findFirstNode(kRenderTargetType, true);
  if (!target) throw Failure{scene + " holds no render target"};
  ApiRenderEngine::setRenderTargetNode(target);

  // 2. What it holds, at the size asked for.
  Render::SceneInput input;
  std::string error;
  if (!Render::ReadRenderTarget(target, options.samples, input, error)) throw Failure{scene + ": " + error};
  if (options.width) {
    input.width = options.width;
    input.height = options.height;
  }
  Rect part;
  if (!PartOf(options, input.width, input.height, part, error)) throw Failure{error};

  // 3. The ray-query scene and the pixels.
  progress.Stage("building the scene");
  Render::RayScene rays;
  if (!rays.Build(input, true, error)) throw Failure{scene + ": " + error};
  progress.Stage("rendering", part.y1 - part.y0);
  ApiPicture picture;
  Render::TraceRegion(input, rays, Render::Region{part.x0, part.y0, part.x1, part.y1}, options.threads, picture,
                      &progress.rowsDone);
  progress.Stop();

  // 4. A tile or region says which part of which picture it is (even one
  //    that covers it all); the whole picture carries nothing else.
  std::string note;
  if (options.tiles || options.hasRegion) {
    TileNote tile;
    tile.part = part;
    tile.width = input.width;
    tile.height = input.height;
    tile.scene = Fingerprint(scene, input.width, input.height, input.samples);
    note = WriteNote(tile);
  }
  WritePicture(picture, options.output, note);
}

void Assemble(Options const& options) {
  TileNote first;
  ApiPicture whole;
  std::vector<unsigned char> covered;
  for (std::string const& path : options.inputs) {
    ApiPicture tile;
    std::string text, error;
    if (!Render::ReadPng(path.c_str(), tile, kNoteKey, text, error)) throw Failure{error};
    TileNote note;
    if (!ReadNote(text, note)) throw Failure{path + " is not a tile of vorlux-render"};
    if (tile.width != note.part.x1 - note.part.x0 || tile.height != note.part.y1 - note.part.y0)
      throw Failure{path + ": its size is not that of the part it names"};
    if (whole.width == 0) {
      first = note;
      whole.width = note.width;
      whole.height = note.height;
      whole.rgba.assign(size_t(note.width) * note.height * 4, 0);
      covered.assign(size_t(note.width) * note.height, 0);
    } else if (note.width != first.width || note.height != first.height || note.scene != first.scene) {
      throw Failure{path + " is a tile of another picture than " + options.inputs[0]};
    }
    for (uint32_t y = note.part.y0; y < note.part.y1; ++y) {
      for (uint32_t x = note.part.x0; x < note.part.x1; ++x) {
        size_t at = size_t(y) * whole.width + x;
        if (covered[at]++)
          throw Failure{path + " overlaps another tile at pixel " + std::to_string(x) + "," + std::to_string(y)};
      }
      std::memcpy(whole.rgba.data() + (size_t(y) * whole.width + note.part.x0) * 4,
                  tile.rgba.data() + size_t(y - note.part.y0) * tile.width * 4, size_t(tile.width) * 4);
    }
  }
  for (size_t at = 0; at < covered.size(); ++at)
    if (!covered[at])
      throw Failure{"the tiles leave pixel " + std::to_string(at % whole.width) + "," +
                    std::to_string(at / whole.width) + " uncovered"};
  WritePicture(whole, options.output, std::string());
}

}  // namespace
}  // namespace RenderCommand
}  // namespace Vorlux

int main(int argc, char** argv) {
  using namespace Vorlux::RenderCommand;
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!Parse(args, options, error)) {
    std::fprintf(stderr, "vorlux-render: %s\n%s", error.c_str(), Usage().c_str());
    return 1;
  }
  if (options.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  try {
    if (options.assemble)
      Assemble(options);
    else
      RenderScene(options);
  } catch (Failure const& f) {
    std::fprintf(stderr, "vorlux-render: %s\n", f.message.c_str());
    return 1;
  } catch (std::bad_alloc const&) {
    std::fprintf(stderr, "vorlux-render: out of memory\n");
    return 1;
  } catch (std::exception const& e) {
    std::fprintf(stderr, "vorlux-render: %s\n", e.what());
    return 1;
  }
  return 0;
}
