// Process-wide engine state that is not part of any item: the project's
// root graph and settings, the render control, the call log and the
// failure switches of the test-support surface.
#pragma once

#include <deque>
#include <list>
#include <set>
#include <string>
#include <unordered_map>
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

struct EngineState {
  std::list<ItemImpl*> liveItems;    // every live item, creation order
  std::deque<ItemImpl*> tombstones;  // destroyed, not yet freed; oldest first
  size_t tombstoneLimit = kTombstoneLimit;
  std::unordered_map<uint64_t, ItemImpl*> bySerial;  // live items and tombstones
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
