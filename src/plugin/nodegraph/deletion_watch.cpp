#include "nodegraph/deletion_watch.h"

#include <mutex>

#include <vorlux/change_manager.h>

#include "nodegraph/item_print.h"
#include "utils/debug_log.h"

namespace Vorlux {
namespace NodeUtils {

void WatchForDelete(ApiItem const* item, bool on) {
  struct Watch {
    // Runs inside the engine's event delivery: nothing may leave it.
    static void on_change(ApiChangeManager::ChangeEvent const& event, void* /*data*/) {
      try {
        if (event.mType != ApiChangeManager::ChangeEvent::ITEM_DELETE) return;
        DebugLog("Destroying", static_cast<ApiItem const*>(event.mChangedItem));
      } catch (...) {
        // Losing one diagnostic line is better than unwinding into the engine.
      }
    }
  };
  static const ApiChangeManager::Observer observer{&Watch::on_change, nullptr};
  static std::mutex mutex;

  if (!item) return;
  std::lock_guard<std::mutex> lock(mutex);
  // The engine takes items by non-const pointer; watching changes nothing in them.
  ApiItem* watched = const_cast<ApiItem*>(item);
  if (on)
    ApiChangeManager::observeApiItem(watched, observer, ApiChangeManager::ChangeEvent::ITEM_DELETE);
  else
    ApiChangeManager::stopObserving(watched, observer);
}

}  // namespace NodeUtils
}  // namespace Vorlux
