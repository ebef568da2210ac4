#include "sketchup/weld_key.h"

namespace Vorlux {
namespace WeldKey {

std::string Text(const Vec3<float>& p) {
  return std::to_string(p.x) + std::to_string(p.y) + std::to_string(p.z);
}

}  // namespace WeldKey
}  // namespace Vorlux
