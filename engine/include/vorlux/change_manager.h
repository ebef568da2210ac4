// Change notification: observers watch items for kinds of change. Every
// change queues an event for the observers that watch it; update() delivers
// the queued events, on the caller's thread, in the order they happened.
#pragma once

#include <cstdint>

#include <vorlux/item.h>

namespace Vorlux {

class ApiChangeManager {
 public:
  struct ChangeEvent {
    // Bit flags: an observation's mask is an OR of these.
    enum Type : uint32_t {
      ITEM_ADDED = 1,
      ITEM_DELETE = 2,
      CONNECTION_CHANGED = 4,
      DESTINATION_ADDED = 8,
      PINS_CHANGED = 16,
      ITEM_VALUE_CHANGED = 32,
      ITEM_NAME_CHANGED = 64,
      ITEM_MOVED = 128,
      LINKER_ORDER_CHANGED = 256,
      ITEM_UI_OPERATION_FLAG_CHANGED = 512,
    };

    Type mType;
    // The item that changed (still readable for ITEM_DELETE).
    ApiItem* mChangedItem;
    // ITEM_ADDED / ITEM_DELETE / LINKER_ORDER_CHANGED: the graph or node
    // that owns (owned) the item.
    ApiItem* mOwner;
    // ITEM_ADDED / ITEM_DELETE with a node owner: the owner's pin index.
    uint32_t mOwnerPinIx;
    // CONNECTION_CHANGED: the index of the pin whose input changed.
    uint32_t mConnectionPinIx;
    // ITEM_VALUE_CHANGED: the attribute that changed (kAttrUnknown if not one).
    AttributeId mChangedAttribute;
  };

  using ObserverCallback = void (*)(ChangeEvent const& event, void* userData);

  // An observer is identified by its address: keep it alive (usually a
  // static) for as long as it observes.
  struct Observer {
    ObserverCallback mCallback;
    void* mUserData;
  };

  // Delivers events of the kinds in `eventMask` about `item` to `observer`.
  // Observing the same item again with the same observer replaces the mask.
  // False for a null or destroyed item or a null observer.
  static bool observeApiItem(ApiItem* item, Observer const& observer, uint32_t eventMask);
  // Ends every observation of every observer.
  static void stopObserving();
  // Ends every observation made through `observer`.
  static void stopObserving(Observer const& observer);
  // Ends the observation of `item` through `observer`.
  static void stopObserving(ApiItem* item, Observer const& observer);
  static bool isObserving(ApiItem const* item, Observer const& observer);

  // Delivers every event queued before the call. Events that callbacks cause
  // are queued for the next update.
  static void update();
  static size_t pendingEventCount();
};

}  // namespace Vorlux
