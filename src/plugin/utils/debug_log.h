#pragma once
// The debug log: a plain text file beside the main log, one line per call
// with process, thread and UTC time in front. It keeps working after the
// logging library has shut down, so shutdown reports its last steps here.
// Each call opens and closes the file: for rare events only.
#include <sstream>
#include <string>

namespace Vorlux {

void DebugLog(std::string const& message);
void DebugLog(char const* message);

// Writes the values with their stream output, separated by one space.
template <typename First, typename... Rest>
void DebugLog(First const& first, Rest const&... rest) {
  std::ostringstream text;
  text << first;
  ((text << ' ' << rest), ...);
  DebugLog(text.str());
}

namespace Debug {
// The debug log's path (home + "/Documents/Vorlux/SketchUp/logs/debug-log.txt").
std::string const& LogFilePath();
// One formatted line without its line feed, for the given thread handle.
std::string FormatLine(std::string const& pid, unsigned long long thread, std::string const& timestamp,
                       std::string const& message);
}  // namespace Debug

}  // namespace Vorlux
