#include "vorlux/environment_watcher.h"

namespace Vorlux {

// The report back to the front end comes with the engine window's editing;
// until then starting and stopping a watch are accepted and do nothing.
void WatchEnvironment(ApiNode*, std::string const&) {}

}  // namespace Vorlux
