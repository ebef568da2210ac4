// Process-wide engine state that is not part of any item: the project's
// root graph and settings, the render control, the call log and the
// failure switches of the test-support surface.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "item_impl.h"
#include "vorlux/render_engine.h"

namespace Vorlux {
namespace detail {

struct EngineState {
  std::vector<ItemImpl*> allItems;  // every item ever made, creation order
  uint64_t nextSerial = 1;
  ItemImpl* projectRoot = nullptr;
  ItemImpl* projectSettings = nullptr;
  bool sharedRunning = false;

  ItemImpl* renderTarget = nullptr;
  ApiRenderEngine::RenderState renderState = ApiRenderEngine::RENDER_STOPPED;
  int32_t renderPriority = 1;
  std::vector<std::string> callLog;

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
