// The bundle's entry points. Ruby's extension loader calls the one named
// after the file it loaded; the three names are one image, so they share the
// plug-in's state.
#include <glog/logging.h>

#include <chrono>
#include <thread>

#include "application/app_manager.h"
#include "utils/logger.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

void ThreadFunction() { AppManager::StartServerLoop(); }

}  // namespace

void InitPlugin() {
  Logger::Init();
  if (!AppManager::GlobalInit()) {
    LOG(ERROR) << "Failed to initialize application. Exiting.";
    return;
  }
  std::thread(ThreadFunction).detach();
  while (!AppManager::LoopActive()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The loader calls the entry outside any registered method: the same guard
// applies, so nothing native escapes into the interpreter.
void GuardedInitPlugin() {
  Ruby::detail::Failure failure;
  ++Ruby::detail::method_depth;
  try {
    InitPlugin();
  } catch (...) {
    Ruby::detail::Classify(failure, std::current_exception());
  }
  --Ruby::detail::method_depth;
  if (failure.kind == Ruby::detail::Failure::kNone &&
      Ruby::TakePendingJump(failure.state, failure.error)) {
    failure.kind = Ruby::detail::Failure::kJump;
  }
  if (failure.kind != Ruby::detail::Failure::kNone) Ruby::detail::RaiseFailure(failure);
}

}  // namespace Vorlux

#define VORLUX_ENTRY extern "C" __attribute__((visibility("default")))

VORLUX_ENTRY void Init_vorluxsu16() { Vorlux::GuardedInitPlugin(); }
VORLUX_ENTRY void Init_vorluxsu17() { Vorlux::GuardedInitPlugin(); }
VORLUX_ENTRY void Init_vorluxsu18() { Vorlux::GuardedInitPlugin(); }
