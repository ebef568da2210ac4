// The bundle's entry points. Ruby's extension loader calls the one named
// after the file it loaded; the three names are one image, so they share the
// plug-in's state.
#include <glog/logging.h>

#include <chrono>
#include <thread>

#include "application/app_manager.h"
#include "utils/logger.h"
#include "utils/ruby_interpreter.h"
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

}  // namespace Vorlux

#define VORLUX_ENTRY extern "C" __attribute__((visibility("default")))

// The loader calls the entry outside any registered method: the boundary's
// guard still applies, so nothing native escapes into the interpreter. An
// interpreter the bundle was not built for is refused before anything runs.
VORLUX_ENTRY void Init_vorluxsu16() {
  Vorlux::Ruby::RequireBuiltForInterpreter("vorluxsu16");
  Vorlux::Ruby::RunEntry<&Vorlux::InitPlugin>();
}
VORLUX_ENTRY void Init_vorluxsu17() {
  Vorlux::Ruby::RequireBuiltForInterpreter("vorluxsu17");
  Vorlux::Ruby::RunEntry<&Vorlux::InitPlugin>();
}
VORLUX_ENTRY void Init_vorluxsu18() {
  Vorlux::Ruby::RequireBuiltForInterpreter("vorluxsu18");
  Vorlux::Ruby::RunEntry<&Vorlux::InitPlugin>();
}
