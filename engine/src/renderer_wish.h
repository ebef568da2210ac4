// Whether the engine's rendering calls want a picture (render_picture.cpp);
// the rendering calls of ApiRenderEngine set it.
#pragma once

namespace Vorlux {
namespace detail {

void SetPictureWanted(bool wanted);

}  // namespace detail
}  // namespace Vorlux
