// Scene import diagnostics, for tests.
#include <vorlux/testing.h>
#include "scene_io.h"

namespace Vorlux {
namespace testing {

std::string lastSceneError() { return SceneIo::LastError(); }

}  // namespace testing
}  // namespace Vorlux
