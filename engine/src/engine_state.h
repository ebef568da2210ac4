// Process-wide engine state that is not part of any item: the project's
// root graph and settings, the render control, the call log and the
// failure switches of the test-support surface.
#pragma once

#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include <vorlux/render_engine.h>
#include "item_impl.h"

namespace Vorlux {
namespace detail {

// How many render-control calls the log keeps (the latest ones): tests look
// at the calls of one step, and a host that runs for days must not fill up.
constexpr size_t kCallLogLimit = 4096;
// How many destroyed items stay as tombstones by default (items.cpp).
constexpr size_t kTombstoneLimit = 1024;

// Live items and tombstones by serial. Serials only grow, so appending keeps
// the table sorted (a lookup is a binary search, a new item one append); a
// freed item's entry is cleared, and the cleared ones go once they are half
// of the table.
class SerialIndex {
 public:
  // Room for many items from the start: the table then grows without
  // moving (the reserved memory is only touched as entries fill it).
  SerialIndex() { entries_.reserve(kReserved); }
  void add(uint64_t serial, ItemImpl* item) { entries_.push_back({serial, item}); }
  ItemImpl* find(uint64_t serial) const {
    Entry const* e = at(serial);
    return e ? e->item : nullptr;
  }
  void erase(uint64_t serial) {
    Entry* e = const_cast<Entry*>(at(serial));
    if (!e || !e->item) return;
    e->item = nullptr;
    if (++cleared_ * 2 <= entries_.size()) return;
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](Entry const& x) { return !x.item; }),
                   entries_.end());
    cleared_ = 0;
  }

 private:
  struct Entry {
    uint64_t serial;
    ItemImpl* item;  // null: freed
  };
  Entry const* at(uint64_t serial) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), serial,
                               [](Entry const& e, uint64_t s) { return e.serial < s; });
    return it != entries_.end() && it->serial == serial ? &*it : nullptr;
  }
  static constexpr size_t kReserved = size_t(1) << 16;
  std::vector<Entry> entries_;
  size_t cleared_ = 0;
};

struct EngineState {
  LiveItems liveItems;               // every live item, creation order
  std::deque<ItemImpl*> tombstones;  // destroyed, not yet freed; oldest first
  size_t tombstoneLimit = kTombstoneLimit;
  SerialIndex bySerial;  // live items and tombstones
  uint64_t nextSerial = 1;
  ItemImpl* projectRoot = nullptr;
  ItemImpl* projectSettings = nullptr;
  bool sharedRunning = false;

  ItemImpl* renderTarget = nullptr;
  ApiRenderEngine::RenderState renderState = ApiRenderEngine::RENDER_STOPPED;
  int32_t renderPriority = 1;
  std::deque<std::string> callLog;  // at most kCallLogLimit, latest last

  // Failure switches.
  bool failStart = false;
  std::string startFailureText;
  std::set<NodeType> failingNodeTypes;
  bool failSetRenderTarget = false;
  bool failImport = false;
  bool failRootGraphCreation = false;
};

EngineState& Engine();
void LogCall(char const* call);
// The project root graph, made on first use.
ItemImpl* ProjectRoot();

}  // namespace detail
}  // namespace Vorlux
