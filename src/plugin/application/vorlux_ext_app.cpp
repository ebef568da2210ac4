// The application's methods of the Ruby class VorluxExt: debug, log,
// shutdown, and the scene reset over every manager.
#include "application/vorlux_ext_app.h"

#include <glog/logging.h>

#include <string>

#include "application/app_manager.h"
#include "nodegraph/deletion_sync.h"
#include "utils/debug_log.h"
#include "utils/logger.h"
#include "utils/ruby_method.h"

namespace Vorlux {
namespace {

VALUE DebugMethod(VALUE, VALUE message) {
  DebugLog(Ruby::Arg::Text(message));
  return Qtrue;
}

// Verbose-gated: the message is read only when the gate passes, so a
// filtered call never looks at it.
VALUE LogMethod(VALUE, VALUE message, VALUE level) {
  int verbosity = Ruby::Arg::Int(level);
  // Past INT_MAX - 1 the gate level would exceed every verbosity setting.
  if (!Logger::Active() || verbosity == INT32_MAX) return Qtrue;
  if (VLOG_IS_ON(verbosity + 1)) {
    std::string text = Ruby::Arg::Text(message);
    LOG(INFO) << "Ruby: " << text;
  }
  return Qtrue;
}

VALUE ResetSceneMethod(VALUE) {
  NodeUtils::DeliverPendingDeletions();
  AppManager::ResetScene();
  return Qtrue;
}

VALUE ShutdownMethod(VALUE) {
  AppManager::Shutdown();
  return Qtrue;
}

}  // namespace

void VorluxExtApp::Init() {
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&DebugMethod>(klass, "debug");
  Ruby::DefineSingleton<&LogMethod>(klass, "log");
  Ruby::DefineSingleton<&ResetSceneMethod>(klass, "reset_scene");
  Ruby::DefineSingleton<&ShutdownMethod>(klass, "shutdown");
}

}  // namespace Vorlux
