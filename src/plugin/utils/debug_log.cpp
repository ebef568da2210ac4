/*
 * Turns each message into one line and appends it to the log through a descriptor opened for that
 * call alone. Path and process field are computed once and kept; a mutex serialises the rest.
 */
#include "utils/debug_log.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "utils/files.h"
#include "utils/strings.h"

namespace Vorlux {
namespace {

// Held from timestamp to last write, so threads of this process cannot interleave a line that
// needs several writes.
std::mutex mtx;

std::string const& ProcessField() {
  static const std::string pid = "P" + Strings::Hex(static_cast<unsigned long long>(getpid()), 8);
  return pid;
}

}  // namespace

namespace Debug {

std::string const& LogFilePath() {
  // Fixed at the first call; a later change of home does not move the log.
  static const std::string logfile = Strings::GetUserHome() + "/Documents/Vorlux/SketchUp/logs/debug-log.txt";
  return logfile;
}

std::string FormatLine(std::string const& pid, unsigned long long thread, std::string const& timestamp,
                       std::string const& message) {
  return pid + " T" + Strings::Hex(thread, 16) + " " + timestamp + " " + message;
}

}  // namespace Debug

void DebugLog(std::string const& message) {
  std::string const& logfile = Debug::LogFilePath();
  std::string const& pid = ProcessField();
  std::lock_guard<std::mutex> lock(mtx);
  auto thread = static_cast<unsigned long long>(pthread_self());
  std::string line = Debug::FormatLine(pid, thread, Strings::Timestamp(), message);
  line.push_back('\n');
  // An unwritable log loses the line and nothing else. The log is the
  // user's own (0600), and a link at its name is not followed.
  int fd = ::open(logfile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  size_t done = 0;
  while (done < line.size()) {
    // A write may be partial: if 10 of 40 bytes go out, the next pass sends 30 from offset 10.
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// Null becomes an empty message, since std::string must not be built from it.
void DebugLog(char const* message) { DebugLog(std::string(message ? message : "")); }

}  // namespace Vorlux
