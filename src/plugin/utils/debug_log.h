#pragma once
// The debug log: a plain text file beside the main log, one line per call
// with process, thread and UTC time in front. It keeps working after the
// logging library has shut down, so shutdown reports its last steps here.
// Each call opens and closes the file: for rare events only.
#include <sstream>
#include <string>

namespace Vorlux {

void DebugLog(const std::string& message);
void DebugLog(const char* message);

// Writes the values with their stream output, separated by one space.
template <typename First, typename... Rest>
void DebugLog(const First& first, const Rest&... rest) {
  std::ostringstream text;
  text << first;
  ((text << ' ' << rest), ...);
  DebugLog(text.str());
}

namespace Debug {
// The debug log's path (home + "/Documents/Vorlux/SketchUp/logs/debug-log.txt").
const std::string& LogFilePath();
// One formatted line without its line feed, for the given thread handle.
std::string FormatLine(const std::string& pid, unsigned long long thread, const std::string& timestamp,
                       const std::string& message);
}  // namespace Debug

}  // namespace Vorlux
