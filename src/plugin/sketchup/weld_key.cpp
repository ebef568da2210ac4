/*
 * Spells a position as text: (1, 0, -2) gives "1.0000000.000000-2.000000".
 */
#include "sketchup/weld_key.h"

namespace Vorlux {
namespace WeldKey {

std::string Text(Vec3<float> const& p) { return std::to_string(p.x) + std::to_string(p.y) + std::to_string(p.z); }

}  // namespace WeldKey
}  // namespace Vorlux
