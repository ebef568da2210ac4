// Scene import diagnostics, for tests.
#include "scene_io.h"
#include <vorlux/testing.h>

namespace Vorlux {
namespace testing {

std::string lastSceneError() { return SceneIo::LastError(); }

}  // namespace testing
}  // namespace Vorlux
