#pragma once
// Calls from the plug-in into the Ruby front end, in plain C++ values, for
// code that runs inside the engine's frames (window and change callbacks).
// Neither call throws or long-jumps: each runs under the interpreter's
// protection, and a raise of the front-end method is logged to the debug log
// and swallowed, as every callback into the front end is. The result is
// false only when the call itself failed natively (its arguments or its
// answer could not be made or converted).
#include <map>
#include <string>

namespace Vorlux {
namespace FrontEnd {

// Calls the class method named by `path` (for example
// "VorluxPlugin::Settings.update_environment") with no arguments; `answer`
// receives the truth of its result.
bool Ask(std::string const& path, bool& answer);

// Calls it with `table` as a Hash of Strings; `answer` receives the Hash it
// returns, as texts.
bool Send(std::string const& path, std::map<std::string, std::string> const& table,
          std::map<std::string, std::string>& answer);

}  // namespace FrontEnd
}  // namespace Vorlux
