#include "utils/logger.h"

#include <glog/logging.h>

#include <atomic>
#include <string>

#include "utils/files.h"

namespace Vorlux {
namespace {
std::atomic<bool> library_shut_down{false};
}  // namespace

void Logger::Init() {
  // The logging library, once per process.
  if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging("VorluxPlugin");

  // The folder tree; what MakeFolder reports is ignored here.
  std::string root = Strings::GetUserHome();
  Strings::CleanFilePath(root);
  root += "/Documents/Vorlux";
  const std::string host = root + "/SketchUp";
  const std::string temp = host + "/temp";
  const std::string logs = host + "/logs";
  const std::string previews = temp + "/previews";
  const std::string textures = temp + "/textures";
  // Documents may be missing on a fresh account (always there on macOS):
  // the root alone may make its parent, or no log could ever be written.
  Strings::MakeFolder(root, true);
  Strings::MakeFolder(host, false);
  Strings::MakeFolder(temp, false);
  Strings::MakeFolder(logs, false);
  Strings::MakeFolder(previews, false);
  Strings::RegisterFolderForCleanup(previews);
  Strings::MakeFolder(textures, false);
  Strings::RegisterFolderForCleanup(textures);

  // Destinations, flushing and verbosity.
  google::SetLogDestination(google::GLOG_INFO, (logs + "/VorluxSketchup").c_str());
  google::FlushLogFiles(google::GLOG_ERROR);
  FLAGS_v = 0;
  FLAGS_logbuflevel = -1;
}

void Logger::Shutdown() {
  if (!google::IsGoogleLoggingInitialized()) return;
  if (library_shut_down.exchange(true)) return;
  google::ShutdownGoogleLogging();
}

bool Logger::Active() { return google::IsGoogleLoggingInitialized() && !library_shut_down.load(); }

}  // namespace Vorlux
