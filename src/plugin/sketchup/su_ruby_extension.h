#pragma once
// The model mirror's part of the Ruby face: the classes ExtStream and
// ExtUtils and the model methods of VorluxExt (registered from the bundle's
// list of Ruby classes, application/ruby_faces.cpp).

namespace Vorlux {

class SketchupManagerExt {
 public:
  // Called by SketchupManager::Init.
  static void Init();
};

}  // namespace Vorlux
