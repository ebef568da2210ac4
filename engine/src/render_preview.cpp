// The synchronous material preview of the render engine.
#include <vorlux/render_engine.h>
#include "material_preview.h"

namespace Vorlux {

bool ApiRenderEngine::previewMaterial(ApiNode const* node, uint32_t width, uint32_t height, uint32_t samples,
                                      float zoom, int32_t previewType, unsigned char* rgba) {
  return Preview::RenderMaterial(node, width, height, samples, zoom, previewType, rgba);
}

}  // namespace Vorlux
