#pragma once
// A development aid: logs to the debug log when a watched engine item is
// deleted ("Destroying" and the item). Watching a graph also reports the
// deletion of the items it owns, as the engine delivers those to the
// graph's observers.
#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// Starts (on) or stops watching the item; null is ignored. The lines are
// written when the engine delivers its change events.
void WatchForDelete(ApiItem const* item, bool on);

}  // namespace NodeUtils
}  // namespace Vorlux
