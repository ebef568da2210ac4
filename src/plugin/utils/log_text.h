#pragma once
// Texts from a model (names, paths, page names) quoted for one log line: a
// line break or another control character in a stranger's name cannot start
// a line of its own that reads like the plug-in's.
#include <string>

namespace Vorlux {

// `text` between double quotes, with `"`, `\` and control characters
// written as escapes (\n, \t, \xHH).
std::string Quoted(std::string const& text);

}  // namespace Vorlux
