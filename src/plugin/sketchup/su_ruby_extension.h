#pragma once
// The Ruby face of the model mirror: the class ExtStream (the geometry
// stream), the class ExtUtils, and the model methods of VorluxExt.

namespace Vorlux {

class SketchupManagerExt {
 public:
  // Defines ExtStream and ExtUtils and adds the model and geometry methods
  // to VorluxExt. Called by SketchupManager::Init.
  static void Init();
  // The ten ExtStream methods (stream_ruby_extension.cpp).
  static void InitStream();
};

}  // namespace Vorlux
