#pragma once
// Watches the current render target's daylight for edits made in the
// engine's own window and reports them back to the Ruby front end.
#include <string>

#include <vorlux/item.h>

namespace Vorlux {

// Ends any watch, then watches the daylight environment of `renderTarget`
// (belonging to `page`) if it has one; null only ends the watch.
void WatchEnvironment(ApiNode* renderTarget, std::string const& page);

}  // namespace Vorlux
