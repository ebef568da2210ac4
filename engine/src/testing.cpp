// The test-support surface: inspection, user actions and failure switches.
#include <vorlux/testing.h>

#include <vorlux/graph.h>
#include "engine_state.h"
#include "item_impl.h"
#include "renderer_wish.h"
#include "window_reset.h"

namespace Vorlux {
namespace testing {

using detail::Engine;

// Lets tests look into the engine, act as a user and make chosen operations fail. Nearly
// everything reads or writes the one shared engine state, so switches set by one test last until
// they are cleared. The simulated edits go through the public item calls after a liveness check.
// The failure switches are only stored here, with getters to query them, and resetEngine clears
// them along with the project, window and render state.
std::vector<std::string> renderCallLog() {
  std::deque<std::string> const& log = Engine().callLog;
  return std::vector<std::string>(log.begin(), log.end());
}
void clearRenderCallLog() { Engine().callLog.clear(); }

// False also covers an item for which no implementation is found, so it does not prove that the
// item is alive.
bool isDestroyed(ApiItem const* item) {
  detail::ItemImpl* d = detail::Impl(item);
  return d && d->destroyed;
}

size_t liveItemCount() { return detail::AllItems().size(); }

size_t tombstoneCount() { return Engine().tombstones.size(); }

// The limit is stored before the call so that the new count is already in force when tombstones
// are freed.
void keepDestroyedItems(size_t count) {
  Engine().tombstoneLimit = count;
  detail::FreeTombstones();
}

// Returns 0 for no item, which wasItemId in turn rejects as an id.
uint64_t itemId(ApiItem const* item) {
  detail::ItemImpl* d = detail::Impl(item);
  return d ? d->serial : 0;
}

ApiItem* itemById(uint64_t id) {
  detail::ItemImpl* d = detail::ItemBySerial(id);
  return d ? d->api : nullptr;
}

// Tells whether an id lies in the range handed out so far, not whether its item still exists. With
// the next serial at 8, ids 1 to 7 pass, while 0 and 8 do not.
bool wasItemId(uint64_t id) { return id != 0 && id < Engine().nextSerial; }

// A UI edit is a write with evaluation: the value node changes and its
// observers hear of it.
#define VORLUX_USER_PIN(T)                                                \
  bool simulateUserSetPinValue(ApiNode* node, PinId pin, T value) {       \
    return detail::LiveNode(node) && node->setPinValue(pin, value, true); \
  }
VORLUX_USER_PIN(bool)
VORLUX_USER_PIN(int32_t)
VORLUX_USER_PIN(float)
VORLUX_USER_PIN(double)
VORLUX_USER_PIN(Vec2<float> const&)
VORLUX_USER_PIN(Vec3<float> const&)
VORLUX_USER_PIN(Vec2<int32_t> const&)
#undef VORLUX_USER_PIN

#define VORLUX_USER_ATTR(T)                                               \
  bool simulateUserSetAttribute(ApiItem* item, AttributeId id, T value) { \
    return detail::Live(item) && item->set(id, value, true);              \
  }
VORLUX_USER_ATTR(bool)
VORLUX_USER_ATTR(int32_t)
VORLUX_USER_ATTR(float)
VORLUX_USER_ATTR(double)
VORLUX_USER_ATTR(Vec3<float> const&)
VORLUX_USER_ATTR(char const*)
#undef VORLUX_USER_ATTR

bool simulateUserRename(ApiItem* item, char const* name) {
  if (!detail::Live(item) || !name) return false;
  item->setName(name);
  return true;
}

// The result comes from the destroyed flag after the call, so a deletion that did not take effect
// reports false.
bool simulateUserDelete(ApiItem* item) {
  detail::ItemImpl* d = detail::Live(item);
  if (!d) return false;
  item->destroy();
  return d->destroyed;  // the item is a tombstone at least until the next update
}

// simulateUserCloseWindow and simulateHideWindow live with the window
// (window_testing.cpp).

void deliverPendingEvents() { detail::DeliverPending(); }

// Null disarms the switch, while an empty string still arms it, with an empty message.
void failSharedStart(char const* errorText) {
  Engine().failStart = errorText != nullptr;
  Engine().startFailureText = errorText ? errorText : "";
}

// The pointer is good only until the text is next set or reset.
char const* sharedStartFailureText() { return Engine().failStart ? Engine().startFailureText.c_str() : nullptr; }

// Types are held as a set of armed entries, so one call with false undoes any number with true.
void failNodeCreation(NodeType type, bool fail) {
  if (fail)
    Engine().failingNodeTypes.insert(type);
  else
    Engine().failingNodeTypes.erase(type);
}

bool nodeCreationFails(NodeType type) { return Engine().failingNodeTypes.count(type) != 0; }
void failSetRenderTarget(bool fail) { Engine().failSetRenderTarget = fail; }
bool setRenderTargetFails() { return Engine().failSetRenderTarget; }
void failImport(bool fail) { Engine().failImport = fail; }
bool importFails() { return Engine().failImport; }
void failRootGraphCreation(bool fail) { Engine().failRootGraphCreation = fail; }
bool rootGraphCreationFails() { return Engine().failRootGraphCreation; }

void resetFailureSwitches() {
  detail::EngineState& e = Engine();
  e.failStart = false;
  e.startFailureText.clear();
  e.failingNodeTypes.clear();
  e.failSetRenderTarget = false;
  e.failImport = false;
  e.failRootGraphCreation = false;
}

void resetEngine() {
  detail::EngineState& e = Engine();
  meterArrayWrites(false);
  ApiChangeManager::stopObserving();
  detail::LiveItems const& live = detail::AllItems();
  for (detail::ItemImpl* item : std::vector<detail::ItemImpl*>(live.begin(), live.end()))
    if (!item->destroyed && item->kind == detail::ItemKind::RootGraph && item != e.projectRoot)
      detail::DestroyItem(item);
  ApiProjectManager::resetProject();
  detail::ResetChangeManager();
  e.renderTarget = nullptr;
  e.renderState = ApiRenderEngine::RENDER_STOPPED;
  detail::SetPictureWanted(false);
  e.renderPriority = 1;
  e.callLog.clear();
  e.tombstoneLimit = detail::kTombstoneLimit;
  detail::ResetMainWindow();
  resetFailureSwitches();
  detail::FreeTombstones();
}

}  // namespace testing
}  // namespace Vorlux
