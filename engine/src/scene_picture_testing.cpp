// The picture part of the test-support surface.
#include <vorlux/render_picture.h>
#include <vorlux/testing.h>

namespace Vorlux {
namespace testing {

bool renderPictureNow(ApiPicture& out, uint32_t samples) { return ApiRenderPicture::render(out, samples); }

std::string lastPictureError() { return ApiRenderPicture::lastError(); }

Vec4<int32_t> pixelAt(ApiPicture const& picture, uint32_t x, uint32_t y) {
  // A point outside gives four zeros, just like a transparent black pixel.
  if (x >= picture.width || y >= picture.height) return {0, 0, 0, 0};
  // Rows of four-byte pixels: at width 10, (3, 2) starts at byte (20 + 3) * 4 = 92.
  unsigned char const* p = picture.rgba.data() + (size_t(y) * picture.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

}  // namespace testing
}  // namespace Vorlux
