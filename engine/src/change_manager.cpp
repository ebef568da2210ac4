// Change notification. Changes queue events only for items somebody
// observes (with a mask that wants them), so unobserved work costs nothing;
// update() delivers what was queued before it started.
#include <algorithm>
#include <deque>

#include "engine_state.h"
#include "item_impl.h"

namespace Vorlux {
namespace detail {
namespace {

using Event = ApiChangeManager::ChangeEvent;

struct Observation {
  ItemImpl* item;
  ApiChangeManager::Observer const* observer;
  uint32_t mask;
};

struct PendingEvent {
  uint32_t type;
  ItemImpl* item;
  ItemImpl* owner;
  uint32_t ownerPinIx;
  uint32_t connectionPinIx;
  AttributeId attr;
};

std::vector<Observation>& Observations() {
  static auto* list = new std::vector<Observation>();
  return *list;
}

std::deque<PendingEvent>& Pending() {
  static auto* queue = new std::deque<PendingEvent>();
  return *queue;
}

void DeliverBatch();

// Events about adding and removing items also go to the observers of the
// graph they belong to (not to those of a node whose internal node it is:
// a node's observers hear about the node, not about its pin values).
bool ReachesOwner(uint32_t type) {
  return type == Event::ITEM_ADDED || type == Event::ITEM_DELETE || type == Event::LINKER_ORDER_CHANGED;
}

bool Wants(Observation const& o, PendingEvent const& e) {
  if (!(o.mask & e.type)) return false;
  return o.item == e.item || (e.owner && e.owner->isGraph() && o.item == e.owner && ReachesOwner(e.type));
}

// Whether no observation can want the event: neither its item nor, for
// the events that reach it, its owning graph is observed.
bool Unobserved(uint32_t type, ItemImpl const* item, ItemImpl const* owner) {
  return item->observations == 0 && !(owner && owner->isGraph() && owner->observations != 0 && ReachesOwner(type));
}

// Ends the observations `drop` picks, keeping the items' counts.
template <typename Drop>
void DropObservations(Drop drop) {
  auto& list = Observations();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](Observation const& o) {
                              if (!drop(o)) return false;
                              --o.item->observations;
                              return true;
                            }),
             list.end());
}

// Depth of DeliverPending calls (a callback may call update()).
int& DeliveryDepth() {
  static int depth = 0;
  return depth;
}

}  // namespace

bool AnyObservers() { return !Observations().empty(); }

bool WouldQueue(uint32_t type, ItemImpl* item, ItemImpl* owner) {
  if (!item || Unobserved(type, item, owner)) return false;
  PendingEvent e{type, item, owner, kInvalidIndex, kInvalidIndex, kAttrUnknown};
  for (Observation const& o : Observations())
    if (Wants(o, e)) return true;
  return false;
}

bool EventsInFlight() { return !Pending().empty() || DeliveryDepth() > 0; }

namespace {
// Ends a delivery on every way out.
struct DeliveryScope {
  DeliveryScope() { ++DeliveryDepth(); }
  ~DeliveryScope() { --DeliveryDepth(); }
};
}  // namespace

void QueueEvent(uint32_t type, ItemImpl* item, ItemImpl* owner, uint32_t ownerPinIx, uint32_t connectionPinIx,
                AttributeId attr) {
  if (!item || Unobserved(type, item, owner)) return;
  PendingEvent e{type, item, owner, ownerPinIx, connectionPinIx, attr};
  for (Observation const& o : Observations()) {
    if (Wants(o, e)) {
      Pending().push_back(e);
      return;
    }
  }
}

void ForgetObservationsOf(ItemImpl* item) {
  if (item->observations == 0) return;
  DropObservations([&](Observation const& o) { return o.item == item; });
}

void ResetChangeManager() {
  DropObservations([](Observation const&) { return true; });
  Pending().clear();
}

void DeliverPending() {
  {
    DeliveryScope scope;
    DeliverBatch();
  }
  // The delivered events named destroyed items for the last time.
  FreeTombstones();
}

namespace {
void DeliverBatch() {
  std::deque<PendingEvent> batch;
  batch.swap(Pending());
  for (PendingEvent const& e : batch) {
    Event event{};
    event.mType = static_cast<Event::Type>(e.type);
    event.mChangedItem = e.item->api;
    event.mOwner = e.owner ? e.owner->api : nullptr;
    event.mOwnerPinIx = e.ownerPinIx;
    event.mConnectionPinIx = e.connectionPinIx;
    event.mChangedAttribute = e.attr;
    // Callbacks may stop observations (or start new ones): walk a snapshot
    // and check each entry is still there before calling it.
    std::vector<Observation> snapshot = Observations();
    for (Observation const& o : snapshot) {
      if (!Wants(o, e)) continue;
      auto& now = Observations();
      bool still = std::any_of(now.begin(), now.end(), [&](Observation const& x) {
        return x.item == o.item && x.observer == o.observer && (x.mask & e.type);
      });
      if (!still || !o.observer->mCallback) continue;
      try {
        o.observer->mCallback(event, o.observer->mUserData);
      } catch (...) {
        // A callback's failure is the caller's; it must not stop delivery.
      }
    }
  }
  // Observations of destroyed items end once their last events went out.
  DropObservations([](Observation const& o) { return o.item->destroyed; });
}
}  // namespace

}  // namespace detail

using detail::ItemImpl;

bool ApiChangeManager::observeApiItem(ApiItem* item, Observer const& observer, uint32_t eventMask) {
  ItemImpl* d = detail::Live(item);
  if (!d) return false;
  for (auto& o : detail::Observations()) {
    if (o.item == d && o.observer == &observer) {
      o.mask = eventMask;
      return true;
    }
  }
  detail::Observations().push_back({d, &observer, eventMask});
  ++d->observations;
  return true;
}

void ApiChangeManager::stopObserving() {
  detail::DropObservations([](detail::Observation const&) { return true; });
}

void ApiChangeManager::stopObserving(Observer const& observer) {
  detail::DropObservations([&](detail::Observation const& o) { return o.observer == &observer; });
}

// These two compare the caller's pointer with those of the observed items
// and never read through it: a caller may well stop watching an item whose
// memory the engine has freed.
void ApiChangeManager::stopObserving(ApiItem* item, Observer const& observer) {
  if (!item) return;
  detail::DropObservations(
      [&](detail::Observation const& o) { return o.item->api == item && o.observer == &observer; });
}

bool ApiChangeManager::isObserving(ApiItem const* item, Observer const& observer) {
  if (!item) return false;
  for (auto const& o : detail::Observations())
    if (o.item->api == item && o.observer == &observer) return true;
  return false;
}

void ApiChangeManager::update() {
  detail::LogCall("update");
  detail::DeliverPending();
}

size_t ApiChangeManager::pendingEventCount() { return detail::Pending().size(); }

}  // namespace Vorlux
