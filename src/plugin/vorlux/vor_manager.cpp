#include "vorlux/vor_manager.h"

#include <glog/logging.h>

#include <map>
#include <mutex>

#include <vorlux/change_manager.h>
#include <vorlux/graph.h>
#include <vorlux/render_engine.h>

#include "nodegraph/deletion_sync.h"
#include "nodegraph/node_utils.h"
#include "nodegraph/vor_window.h"
#include "utils/engine_ids.h"
#include "vorlux/environment_watcher.h"
#include "vorlux/page_table.h"
#include "vorlux/setters/camera.h"
#include "vorlux/setters/environment.h"
#include "vorlux/setters/imager.h"
#include "vorlux/setters/kernel.h"
#include "vorlux/setters/postproc.h"
#include "vorlux/setters/quality.h"
#include "vorlux/vor_ruby_extension.h"

namespace Vorlux {
namespace {

// A node someone else deletes (the user, in the engine window) is let go
// of before any later call can reach it.
[[maybe_unused]] bool const deletion_forgetter_installed = [] {
  NodeUtils::SetNodeForgetter(NodeUtils::NodeHolder::Scene, &VorluxManager::ForgetNode);
  return true;
}();

using PageTable::kDefaultPage;

std::string current_page;
// Page name -> its render target; the root graph owns the nodes.
std::map<std::string, ApiNode*> render_targets;
ApiNode* geometry_group = nullptr;

std::mutex state_mutex;
// Running, not Stopped: the first stop request at start-up then reaches the
// engine, before anything has been rendered.
VorluxManager::StateType current_state = VorluxManager::Running;

// Every setter finds or makes its input node on the new render target.
void ApplySetterDefaults() {
  CameraSetter::Init();
  QualitySetter::Init();
  ImagerSetter::Init();
  PostprocSetter::Init();
  KernelSetter::Init();
  EnvironmentSetter::Init();
  // The camera went first, before the resolution it depends on.
  CameraSetter::UpdateFov();
}

// Window hooks: the editor window (nodegraph/, below this layer) starts and
// stops the render and pauses the environment watch through these.
[[maybe_unused]] bool const window_hooks_installed = [] {
  VorluxWindow::Hooks& hooks = VorluxWindow::GetHooks();
  hooks.watch_environment = [](bool on) { VorluxManager::UpdateWatch(on); };
  hooks.set_rendering = [](bool running) {
    VorluxManager::SetRenderState(running ? VorluxManager::Running : VorluxManager::Stopped);
  };
  hooks.is_rendering = [] { return VorluxManager::GetRenderState() == VorluxManager::Running; };
  return true;
}();

// One INFO line when rendering starts, pauses, continues or stops.
void LogRenderState(VorluxManager::StateType from, VorluxManager::StateType to) {
  if (from == to) return;
  char const* const names[] = {"stopped", "paused", "running"};
  LOG(INFO) << "Rendering " << names[from] << " -> " << names[to];
}

}  // namespace

std::string& PageTable::CurrentPage() { return current_page; }

std::map<std::string, ApiNode*>& PageTable::RenderTargets() { return render_targets; }

bool VorluxManager::Init() {
  LOG(INFO) << "Creating VorluxManager...";
  CreateRenderTarget();
  VorluxManagerExt::Init();
  LOG(INFO) << "VorluxManager Created";
  return true;
}

void VorluxManager::Cleanup() {
  // The engine's scene goes after this (and every node in it): no page, and
  // not the watch or the shared group, may keep a pointer into it. The next
  // CreateRenderTarget starts the page table afresh.
  WatchEnvironment(nullptr, current_page);
  render_targets.clear();
  current_page.clear();
  geometry_group = nullptr;
  LOG(INFO) << "VorluxManager Destroyed";
}

void VorluxManager::CreateRenderTarget() {
  WatchEnvironment(nullptr, current_page);
  for (auto& entry : render_targets) NodeUtils::SafeDestroy(entry.second);
  render_targets.clear();

  ApiNode* target = ApiNode::create(Ids::Node::kRenderTarget, ApiProjectManager::rootNodeGraph(), true);
  if (target) {
    target->setUIOperationFlags(Ids::kOwnNodeUiFlags);
    target->setName(kDefaultPage);
  }
  ApiRenderEngine::setRenderTargetNode(target);
  current_page = kDefaultPage;
  if (!target) return;
  render_targets[current_page] = target;

  ApplySetterDefaults();

  ApiNode* current = RenderTarget();
  current->select();
  WatchEnvironment(current, current_page);
}

ApiNode* VorluxManager::RenderTarget() {
  auto found = render_targets.find(current_page);
  if (found != render_targets.end()) return found->second;
  return render_targets.empty() ? nullptr : render_targets.begin()->second;
}

bool VorluxManager::IsRenderTarget(ApiItem* item) {
  if (!item) return false;
  for (auto const& entry : render_targets) {
    if (entry.second == item) return true;
  }
  return false;
}

void VorluxManager::InitGeometryGroup() {
  if (render_targets.empty() || geometry_group) return;
  geometry_group = ApiNode::create(Ids::Node::kGeometryGroup, ApiProjectManager::rootNodeGraph(), true);
  for (auto const& entry : render_targets) entry.second->connectTo(Ids::Pin::kMesh, geometry_group, true, false);
}

ApiNode* VorluxManager::GeometryGroup() { return geometry_group; }

void VorluxManager::FlushGeometryGroup() { geometry_group = nullptr; }

bool VorluxManager::UpdateAndRestart() {
  if (!ApiRenderEngine::setRenderTargetNode(RenderTarget())) {
    LOG(INFO) << "Render not restarted: there is no render target";
    return false;
  }
  ApiChangeManager::update();
  std::lock_guard<std::mutex> lock(state_mutex);
  if (current_state == Stopped) {
    ApiRenderEngine::restartRendering();
  } else if (current_state == Paused) {
    ApiRenderEngine::continueRendering();
  }
  LogRenderState(current_state, Running);
  current_state = Running;
  return true;
}

void VorluxManager::ForgetNode(ApiNode const* node) {
  if (!node) return;
  ApiNode* const current = RenderTarget();
  bool target_gone = false;
  for (auto it = render_targets.begin(); it != render_targets.end();) {
    if (it->second == node) {
      it = render_targets.erase(it);
      target_gone = true;
    } else {
      ++it;
    }
  }
  if (geometry_group == node) geometry_group = nullptr;

  // The setters hold the current render target's inputs: internal nodes
  // that went with a deleted render target, or free ones the user may
  // delete by themselves. They follow what the current target has now.
  static const std::pair<PinId, void (*)(ApiNode*)> setters[] = {
      {Ids::Pin::kCamera, &CameraSetter::SetNode},     {Ids::Pin::kEnvironment, &EnvironmentSetter::SetNode},
      {Ids::Pin::kImager, &ImagerSetter::SetNode},     {Ids::Pin::kKernel, &KernelSetter::SetNode},
      {Ids::Pin::kPostproc, &PostprocSetter::SetNode},
  };
  ApiNode* const target = RenderTarget();
  for (auto const& setter : setters) setter.second(target ? target->inputNode(setter.first) : nullptr);
  if (target_gone && node == current) WatchEnvironment(target, current_page);
}

void VorluxManager::SetRenderState(StateType requested) {
  // The engine call is made under the lock, so the recorded state and the
  // engine's rendering always change together.
  std::lock_guard<std::mutex> lock(state_mutex);
  StateType const before = current_state;
  switch (requested) {
    case Running:
      if (current_state == Stopped) ApiRenderEngine::restartRendering();
      if (current_state == Paused) ApiRenderEngine::continueRendering();
      current_state = Running;
      break;
    case Paused:
      // A stopped engine has nothing to pause.
      if (current_state == Running) {
        ApiRenderEngine::pauseRendering();
        current_state = Paused;
      }
      break;
    case Stopped:
      if (current_state != Stopped) {
        ApiRenderEngine::stopRendering();
        current_state = Stopped;
      }
      break;
  }
  LogRenderState(before, current_state);
}

VorluxManager::StateType VorluxManager::GetRenderState() {
  std::lock_guard<std::mutex> lock(state_mutex);
  return current_state;
}

void VorluxManager::UpdateWatch(bool on) {
  if (!on) {
    WatchEnvironment(nullptr, current_page);
    return;
  }
  ApiNode* target = RenderTarget();
  if (target) target->select();
  WatchEnvironment(target, current_page);
}

bool VorluxManager::SetCameraPos(Vec3<float> const& eye, Vec3<float> const& target, Vec3<float> const& up) {
  CameraSetter::SetPosition(eye, target, up);
  return true;
}

bool VorluxManager::SetCameraView(float value, bool orthographic) {
  CameraSetter::SetView(value, orthographic);
  return true;
}

bool VorluxManager::SetViewExtents(int width, int height) {
  QualitySetter::SetSketchupExtents(width, height);
  return true;
}

std::ostream& operator<<(std::ostream& out, VorluxManager::StateType state) {
  switch (state) {
    case VorluxManager::Stopped: return out << "Stopped";
    case VorluxManager::Paused: return out << "Paused";
    case VorluxManager::Running: return out << "Running";
  }
  return out << static_cast<int>(state);
}

}  // namespace Vorlux
