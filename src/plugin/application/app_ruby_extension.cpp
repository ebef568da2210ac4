#include "application/app_ruby_extension.h"

#include <glog/logging.h>

#include "application/app_manager.h"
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

VALUE ShutdownMethod(VALUE) {
  AppManager::StopServerLoop();
  AppManager::UninstallExceptionHandler();
  return Qtrue;
}

}  // namespace

void AppManagerExt::Init() {
  LOG(INFO) << "Ruby extension init...";
  AppManager::InstallExceptionHandler();
  VALUE klass = Ruby::DefineClass("VorluxExt");
  Ruby::DefineSingleton<&DebugMethod>(klass, "debug");
  Ruby::DefineSingleton<&LogMethod>(klass, "log");
  Ruby::DefineSingleton<&ShutdownMethod>(klass, "shutdown");
  LOG(INFO) << "Ruby extension init complete";
}

}  // namespace Vorlux
