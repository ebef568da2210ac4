#include "application/app_manager.h"

#include <glog/logging.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <vorlux/change_manager.h>
#include <vorlux/render_engine.h>
#include <vorlux/shared_mode.h>

#include "application/app_ruby_extension.h"
#include "materials/mat_manager.h"
#include "nodegraph/deletion_sync.h"
#include "nodegraph/vor_window.h"
#include "sketchup/proxy_manager.h"
#include "sketchup/su_manager.h"
#include "utils/debug_log.h"
#include "utils/logger.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// The only state shared between the Ruby thread and the server loop thread.
std::atomic<bool> core_init{false};
std::atomic<bool> loop_active{false};
std::atomic<bool> shutdown_complete{false};

// Whether the server loop ever started, and whether shutdown already ran:
// they let StopServerLoop return after a failed start-up and run only once.
std::atomic<bool> loop_started{false};
std::atomic<bool> stopped{false};

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

bool AppManager::GlobalInit() {
  LOG(INFO) << "Init AppManager...";
  if (core_init.load()) return false;

  char const* error_text = nullptr;
  if (!apiMode_Shared_start("PLVXSKUP", false, &error_text, nullptr, nullptr)) {
    LOG(ERROR) << "Vorlux Shared Start: " << (error_text ? error_text : "");
    return false;
  }
  LOG(INFO) << "Vorlux dependencies successfully loaded.";
  ApiRenderEngine::setRenderPriority(0);
  VorluxManager::SetRenderState(VorluxManager::Stopped);
  core_init.exchange(true);

  AppManagerExt::Init();
  if (!VorluxManager::Init()) return false;
  if (!SketchupManager::Init()) return false;
  if (!MaterialManager::Init()) return false;
  // From here on the plug-in holds engine nodes that the user may delete.
  NodeUtils::TrackDeletions();
  LOG(INFO) << "ApplicationManager Init Complete";
  return true;
}

void AppManager::StartServerLoop() {
  if (loop_active.load()) return;
  loop_started.exchange(true);
  loop_active.exchange(true);
  while (loop_active.load()) Sleep(50);
  shutdown_complete.exchange(true);
  Sleep(100);
}

void AppManager::StopServerLoop() {
  // A second shutdown must not repeat the engine's or the logging library's.
  if (stopped.exchange(true)) return;

  DebugLog("Stopping server loop...");
  loop_active.exchange(false);
  // The loop never ran when a manager's Init failed: nothing will acknowledge.
  if (loop_started.load()) {
    while (!shutdown_complete.load()) Sleep(50);
  }
  // The managers let go of what the user deleted before they clean up.
  NodeUtils::DeliverPendingDeletions();
  VorluxWindow::CloseWindow();
  NodeUtils::StopTrackingDeletions();
  ApiChangeManager::stopObserving();
  SketchupManager::Cleanup();
  // The registry's proxies go while the engine still holds their nodes (and
  // a package's extracted files go with them); after the engine's exit they
  // would be pointers into freed memory.
  ProxyManager::ClearProxies();
  MaterialManager::Cleanup();
  VorluxManager::Cleanup();
  Logger::Shutdown();
  DebugLog("Stopping Vorlux SDK...");
  apiMode_Shared_exit();
  DebugLog("Shutdown complete");
}

bool AppManager::LoopActive() { return loop_active.load(); }

void AppManager::InstallExceptionHandler() {}
void AppManager::UninstallExceptionHandler() {}

void AppManager::Shutdown() {
  StopServerLoop();
  UninstallExceptionHandler();
}

}  // namespace Vorlux
