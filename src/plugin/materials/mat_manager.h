#pragma once
// The material manager: engine materials by id and their links to the
// mirrored SketchUp materials.

namespace Vorlux {

class MaterialManager {
 public:
  static bool Init();
  static void Cleanup();
};

}  // namespace Vorlux
