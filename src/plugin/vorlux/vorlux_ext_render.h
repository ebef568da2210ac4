#pragma once
// The render-scene methods of the Ruby class VorluxExt: render state,
// camera, view size, settings documents, render-target XML, the engine
// window and its layout (vorlux_ext_render.cpp).
namespace Vorlux {

class VorluxExtRender {
 public:
  // Defines (or reopens) the class and registers its methods. Called once,
  // from the bundle's list of Ruby classes (application/ruby_faces.cpp).
  static void Init();
};

}  // namespace Vorlux
