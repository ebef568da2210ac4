// The picture requests of the engine: read the render target, build the
// ray-query scene, trace, and hand back the pixels or a PNG file.
#include <vorlux/render_picture.h>

#include <chrono>

#include <vorlux/render_engine.h>
#include "renderer_png.h"
#include "renderer_rays.h"
#include "renderer_scene.h"
#include "renderer_trace.h"
#include "renderer_wish.h"

namespace Vorlux {
namespace {

// Follows the run state: restart and continue set it, pause and stop clear it. render() does not
// check it, so a picture can be made while this is false.
bool picture_wanted = false;
std::string last_error;
ApiPictureStats last_stats;

// Seconds on the steady clock, so a change of the system time cannot distort a measured step.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

namespace detail {
void SetPictureWanted(bool wanted) { picture_wanted = wanted; }
}  // namespace detail

bool ApiRenderPicture::pictureWanted() { return picture_wanted; }

// Each step fills its statistics only once it is done: if Build fails, extractSeconds and the mesh
// counts stay set while the build and render figures keep their reset values.
bool ApiRenderPicture::render(ApiPicture& out, uint32_t maxSamples) {
  out = ApiPicture();
  last_error.clear();
  last_stats = ApiPictureStats();
  try {
    // What the render target holds.
    auto start = std::chrono::steady_clock::now();
    // Meshes may point straight into the nodes' own arrays (see ReadMesh), so the nodes must stay
    // unchanged until TracePicture returns.
    Render::SceneInput input;
    if (!Render::ReadRenderTarget(ApiRenderEngine::getRenderTargetNode(), maxSamples, input, last_error)) return false;
    last_stats.extractSeconds = Since(start);
    last_stats.meshes = input.meshes.size();
    last_stats.triangles = input.triangles();

    // The two-level ray-query scene.
    start = std::chrono::steady_clock::now();
    Render::RayScene scene;
    if (!scene.Build(input, true, last_error)) return false;
    last_stats.buildSeconds = Since(start);
    last_stats.placements = scene.instanceCount();

    // The pixels.
    start = std::chrono::steady_clock::now();
    last_stats.rays = Render::TracePicture(input, scene, out);
    last_stats.renderSeconds = Since(start);
  } catch (std::bad_alloc const&) {
    // Tracing may have thrown with the picture half filled; the caller gets an empty one.
    out = ApiPicture();
    last_error = "out of memory while rendering";
    return false;
  } catch (std::exception const& e) {
    out = ApiPicture();
    last_error = std::string("rendering failed: ") + e.what();
    return false;
  }
  return true;
}

bool ApiRenderPicture::renderToPng(char const* path, uint32_t maxSamples) {
  ApiPicture picture;
  // A failed render must skip writePng, which would clear its error text.
  return render(picture, maxSamples) && writePng(picture, path);
}

bool ApiRenderPicture::writePng(ApiPicture const& picture, char const* path) {
  last_error.clear();
  return Render::WritePng(picture, path, last_error);
}

// The reference shows the latest call's text; copy it to keep it past the next render() or
// writePng().
std::string const& ApiRenderPicture::lastError() { return last_error; }

ApiPictureStats const& ApiRenderPicture::lastStats() { return last_stats; }

}  // namespace Vorlux
