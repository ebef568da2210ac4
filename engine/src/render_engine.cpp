// Render control: target, run state and priority. Each call is recorded in
// the render-control log of the test-support surface. Nothing here calls
// back into the caller, and nothing renders: the run state only says
// whether a picture is wanted (render_picture.cpp makes it on request).
#include <algorithm>

#include <vorlux/render_engine.h>
#include "engine_state.h"
#include "item_impl.h"
#include "renderer_wish.h"

namespace Vorlux {

using detail::Engine;
using detail::LogCall;

bool ApiRenderEngine::setRenderTargetNode(ApiNode* renderTarget) {
  LogCall("setRenderTargetNode");
  if (Engine().failSetRenderTarget) return false;
  detail::ItemImpl* d = detail::LiveNode(renderTarget);
  if (!d || d->type() != detail::kNodeTypeRenderTarget) return false;
  Engine().renderTarget = d;
  return true;
}

ApiNode* ApiRenderEngine::getRenderTargetNode() {
  detail::ItemImpl* d = Engine().renderTarget;
  return d && !d->destroyed ? d->node() : nullptr;
}

void ApiRenderEngine::restartRendering() {
  LogCall("restartRendering");
  Engine().renderState = RENDER_RUNNING;
  detail::SetPictureWanted(true);
}

void ApiRenderEngine::continueRendering() {
  LogCall("continueRendering");
  if (Engine().renderState != RENDER_PAUSED) return;
  Engine().renderState = RENDER_RUNNING;
  detail::SetPictureWanted(true);
}

void ApiRenderEngine::pauseRendering() {
  LogCall("pauseRendering");
  if (Engine().renderState != RENDER_RUNNING) return;
  Engine().renderState = RENDER_PAUSED;
  detail::SetPictureWanted(false);
}

void ApiRenderEngine::stopRendering() {
  LogCall("stopRendering");
  Engine().renderState = RENDER_STOPPED;
  detail::SetPictureWanted(false);
}

ApiRenderEngine::RenderState ApiRenderEngine::renderState() { return Engine().renderState; }

void ApiRenderEngine::setRenderPriority(int32_t priority) { Engine().renderPriority = std::clamp(priority, 0, 2); }

int32_t ApiRenderEngine::renderPriority() { return Engine().renderPriority; }

}  // namespace Vorlux
