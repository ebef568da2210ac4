#include "utils/logger.h"

#include <glog/logging.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "utils/files.h"

namespace Vorlux {
namespace {
std::atomic<bool> library_shut_down{false};
}  // namespace

void Logger::Init() {
  // The folder tree's paths first: the logging library must know where its
  // files go before it could write any.
  std::string root = Strings::GetUserHome();
  Strings::CleanFilePath(root);
  root += "/Documents/Vorlux";
  const std::string host = root + "/SketchUp";
  const std::string temp = host + "/temp";
  const std::string logs = host + "/logs";
  const std::string previews = temp + "/previews";
  const std::string textures = temp + "/textures";

  // The logging library, once per process. Its files of every severity go to
  // the logs folder, readable by the user only; left to itself it writes
  // the WARNING and ERROR files, readable by everyone, and its links into
  // the system's temporary folder. Its links sit beside its files.
  FLAGS_logfile_mode = 0600;
  FLAGS_log_dir = logs;
  if (!google::IsGoogleLoggingInitialized()) google::InitGoogleLogging("VorluxPlugin");

  // The folder tree; what MakeFolder reports is ignored here.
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

  // Destinations, flushing and verbosity. The INFO files keep their base
  // name; the others are named as the library names them, without host and user.
  google::SetLogDestination(google::GLOG_INFO, (logs + "/VorluxSketchup").c_str());
  for (google::LogSeverity severity = google::GLOG_WARNING; severity < google::NUM_SEVERITIES; ++severity) {
    const std::string base = logs + "/VorluxPlugin.log." + google::GetLogSeverityName(severity) + ".";
    google::SetLogDestination(severity, base.c_str());
  }
  google::FlushLogFiles(google::GLOG_ERROR);
  FLAGS_v = 0;
  FLAGS_logbuflevel = -1;

  // A working folder that is a link (to a folder of the user's, say) is
  // neither written to nor cleaned: say so once, where the user looks.
  for (std::string const& folder : {previews, textures}) {
    int fd = Strings::OpenFolderNoFollow(folder);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    LOG(ERROR) << "The working folder " << folder
               << " is a symbolic link or cannot be opened: nothing is written to it or removed from it";
  }
}

void Logger::Shutdown() {
  if (!google::IsGoogleLoggingInitialized()) return;
  if (library_shut_down.exchange(true)) return;
  google::ShutdownGoogleLogging();
}

bool Logger::Active() { return google::IsGoogleLoggingInitialized() && !library_shut_down.load(); }

}  // namespace Vorlux
